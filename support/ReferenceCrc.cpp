/*
 * Computes the MODBUS CRC and appends it to a frame.
 */
#include "ReferenceCrc.h"

quint16 bitwiseModbusCrc(const QByteArray &data)
{
    quint16 crc = 0xFFFF;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray withBitwiseModbusCrc(QByteArray data)
{
    const quint16 crc = bitwiseModbusCrc(data);
    // For 01 03 00 00 00 0A the CRC is 0xCDC5, appended as C5 CD.
    data.append(char(crc & 0xFF));
    data.append(char(crc >> 8));
    return data;
}
