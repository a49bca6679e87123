#pragma once

#include <QByteArray>
#include <QtGlobal>

// CRC-16/MODBUS bit by bit, as the standard first defines it, with no table: a check kept apart
// from the code under test, for tests and test peers.
quint16 bitwiseModbusCrc(const QByteArray &data);

// data followed by its CRC, low byte first as on the wire.
QByteArray withBitwiseModbusCrc(QByteArray data);
