/*
 * Finds the package note in an ELF file of either word size and byte order and returns its text.
 * readPackageNote checks the identification bytes and picks the matching header types; scan then
 * searches the note sections and, if they yield nothing, the note segments. Both hand raw bytes to
 * findPackageNote. An empty result stands for every failure, from a file that does not open to a
 * note that is not there.
 */
#include "ElfVersion.h"

#include <QFile>
#include <QtEndian>

#include <elf.h>

#include <cstring>
#include <type_traits>

namespace {

constexpr quint32 kPackageNoteType = 0xcafe1a7e;
// Four bytes with the closing zero, which the name size in a note counts too.
constexpr char kPackageNoteOwner[] = "FDO";
// Notes are small; a larger note region is either not ours or a damaged file.
constexpr qint64 kMaxNoteRegion = 1 << 20;
constexpr int kMaxHeaders = 4096;

// Both classes have the fields used here under the same names but with different widths and
// places, so the scan templates take the structures from one of these two types.
struct Elf32Types
{
    using Ehdr = Elf32_Ehdr;
    using Phdr = Elf32_Phdr;
    using Shdr = Elf32_Shdr;
};

struct Elf64Types
{
    using Ehdr = Elf64_Ehdr;
    using Phdr = Elf64_Phdr;
    using Shdr = Elf64_Shdr;
};

// Every read is checked against the file length, so a truncated or hostile file only ends the search.
class ElfFile
{
public:
    explicit ElfFile(QFile &file, bool bigEndian) : m_file(file), m_size(file.size()), m_bigEndian(bigEndian) {}

    bool readAt(qint64 offset, qint64 length, void *out)
    {
        // Written as a subtraction because offset + length could overflow. In a file of 100 bytes,
        // 20 bytes at offset 90 are refused as 20 > 10. A 64-bit offset too large for qint64
        // arrives negative and is refused too.
        if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
            return false;
        if (!m_file.seek(offset))
            return false;
        return m_file.read(static_cast<char *>(out), length) == length;
    }

    bool readAt(qint64 offset, qint64 length, QByteArray &out)
    {
        // Checked before the resize, so a huge size in a damaged header does not become a huge
        // allocation.
        if (length < 0 || length > kMaxNoteRegion)
            return false;
        out.resize(length);
        return readAt(offset, length, out.data());
    }

    template<typename T>
    T field(T value) const
    {
        // The swap goes by the width of T, so a header field must be passed in its own type,
        // before any widening.
        static_assert(std::is_integral_v<T>);
        return m_bigEndian ? qFromBigEndian(value) : qFromLittleEndian(value);
    }

private:
    QFile &m_file;
    qint64 m_size;
    bool m_bigEndian;
};

qint64 alignUp(qint64 value, qint64 alignment)
{
    // With an alignment of 4, 13 becomes 16 and 16 stays 16.
    return (value + alignment - 1) / alignment * alignment;
}

// Walks the notes of one SHT_NOTE section or PT_NOTE segment.
QByteArray findPackageNote(const ElfFile &elf, const QByteArray &region, quint64 regionAlign)
{
    // GNU property notes come in 8-aligned segments; everything else pads to 4.
    const qint64 alignment = regionAlign == 8 ? 8 : 4;
    const qint64 size = region.size();
    qint64 pos = 0;
    // Padding can carry pos past the end of the region; the difference is signed, so it turns
    // negative and the loop ends.
    while (size - pos >= qint64(sizeof(Elf32_Nhdr))) {
        Elf32_Nhdr header;
        // The loop condition bounds the copy; at -O3 GCC still pictures it reading an empty
        // QByteArray's one-byte shared storage and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        std::memcpy(&header, region.constData() + pos, sizeof header);
#pragma GCC diagnostic pop
        // The 32-bit sizes are widened here, so the sums below cannot overflow.
        const qint64 nameSize = elf.field(header.n_namesz);
        const qint64 descSize = elf.field(header.n_descsz);
        const quint32 type = elf.field(header.n_type);
        const qint64 nameAt = pos + qint64(sizeof header);
        // Name and description are each padded. For a note at 0 with a name of 4 bytes, a
        // description of 50 and an alignment of 4, the name is at 12, the description at 16 and
        // the next note at 68.
        const qint64 descAt = alignUp(nameAt + nameSize, alignment);
        const qint64 next = alignUp(descAt + descSize, alignment);
        // Covers the name as well, which ends before the description starts. The padding after the
        // description is not required, so the last note may go without it.
        if (descAt + descSize > size)
            return {};
        if (type == kPackageNoteType && nameSize == qint64(sizeof kPackageNoteOwner)
            && std::memcmp(region.constData() + nameAt, kPackageNoteOwner, sizeof kPackageNoteOwner) == 0) {
            QByteArray payload = region.mid(descAt, descSize);
            // The text ends at its first zero byte, which drops a terminator or any filling behind
            // it.
            const qsizetype end = payload.indexOf('\0');
            if (end >= 0)
                payload.truncate(end);
            return payload;
        }
        pos = next;
    }
    return {};
}

template<typename Types>
QByteArray scanSections(ElfFile &elf, const typename Types::Ehdr &ehdr)
{
    using Shdr = typename Types::Shdr;
    const qint64 tableAt = elf.field(ehdr.e_shoff);
    const int count = elf.field(ehdr.e_shnum);
    // The loop steps by the size of the structure, so a table with entries of another size cannot
    // be read this way.
    if (tableAt == 0 || count == 0 || count > kMaxHeaders || elf.field(ehdr.e_shentsize) != sizeof(Shdr))
        return {};
    for (int i = 0; i < count; ++i) {
        Shdr section;
        // An unreadable header ends the search, since the later ones lie even further into the
        // file. Contents that cannot be read only skip their own section.
        if (!elf.readAt(tableAt + qint64(i) * qint64(sizeof section), sizeof section, &section))
            return {};
        if (elf.field(section.sh_type) != SHT_NOTE)
            continue;
        QByteArray region;
        if (!elf.readAt(qint64(elf.field(section.sh_offset)), qint64(elf.field(section.sh_size)), region))
            continue;
        QByteArray payload = findPackageNote(elf, region, elf.field(section.sh_addralign));
        // An empty payload counts as not found, and the search goes on.
        if (!payload.isEmpty())
            return payload;
    }
    return {};
}

// Stripped files may lack section headers; the loader's view still lists the notes.
template<typename Types>
QByteArray scanSegments(ElfFile &elf, const typename Types::Ehdr &ehdr)
{
    using Phdr = typename Types::Phdr;
    const qint64 tableAt = elf.field(ehdr.e_phoff);
    const int count = elf.field(ehdr.e_phnum);
    if (tableAt == 0 || count == 0 || count > kMaxHeaders || elf.field(ehdr.e_phentsize) != sizeof(Phdr))
        return {};
    for (int i = 0; i < count; ++i) {
        Phdr segment;
        if (!elf.readAt(tableAt + qint64(i) * qint64(sizeof segment), sizeof segment, &segment))
            return {};
        if (elf.field(segment.p_type) != PT_NOTE)
            continue;
        QByteArray region;
        // p_filesz is the size in the file; the size in memory may be larger and would read past
        // the segment's data.
        if (!elf.readAt(qint64(elf.field(segment.p_offset)), qint64(elf.field(segment.p_filesz)), region))
            continue;
        QByteArray payload = findPackageNote(elf, region, elf.field(segment.p_align));
        if (!payload.isEmpty())
            return payload;
    }
    return {};
}

template<typename Types>
QByteArray scan(QFile &file, bool bigEndian)
{
    ElfFile elf(file, bigEndian);
    typename Types::Ehdr ehdr;
    if (!elf.readAt(0, sizeof ehdr, &ehdr))
        return {};
    const QByteArray fromSections = scanSections<Types>(elf, ehdr);
    return fromSections.isEmpty() ? scanSegments<Types>(elf, ehdr) : fromSections;
}

} // namespace

namespace ElfVersion {

QByteArray readPackageNote(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // These bytes come before all multi-byte fields and are laid out alike in both classes, so
    // they can be read before class and byte order are known.
    unsigned char ident[EI_NIDENT];
    if (file.read(reinterpret_cast<char *>(ident), EI_NIDENT) != EI_NIDENT)
        return {};
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return {};
    if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)
        return {};
    const bool bigEndian = ident[EI_DATA] == ELFDATA2MSB;
    switch (ident[EI_CLASS]) {
    case ELFCLASS32:
        return scan<Elf32Types>(file, bigEndian);
    case ELFCLASS64:
        return scan<Elf64Types>(file, bigEndian);
    default:
        return {};
    }
}

} // namespace ElfVersion
