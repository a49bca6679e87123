#pragma once

#include <QByteArray>
#include <QString>

namespace ElfVersion {

// Payload of the first ".note.package" note (owner "FDO", type 0xcafe1a7e) in the ELF file at path,
// without the trailing NULs; empty when the file is no readable ELF or carries no such note.
QByteArray readPackageNote(const QString &path);

} // namespace ElfVersion
