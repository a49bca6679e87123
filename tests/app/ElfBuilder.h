/*
 * Assembles a complete ELF image in memory from an ElfLayout and returns its bytes. The file holds
 * the ELF header, the notes, one program header and two section headers, in that order, with the
 * fields stored byte by byte in the requested order. The program header and the note section
 * describe the same bytes, so either table alone leads a reader to the notes. Note encoding and
 * the final image share one output buffer, so the notes must be encoded before the image is
 * allocated.
 */
#pragma once

// Writes small ELF files with chosen notes, class and byte order, so the note reader can be checked
// on layouts this machine's toolchain does not produce.

#include <QByteArray>
#include <QList>

#include <elf.h>

#include <cstddef>

struct ElfNote
{
    QByteArray owner;
    quint32 type = 0;
    QByteArray desc;
};

struct ElfLayout
{
    bool is64 = true;
    bool bigEndian = false;
    // Switching a table off leaves its offset and count in the ELF header at zero; its space in
    // the file stays reserved.
    bool withSections = true;
    bool withSegments = true;
    // Must not be zero, since padding takes a remainder by it.
    quint32 noteAlign = 4;
    QList<ElfNote> notes;
};

class ElfBuilder
{
public:
    static QByteArray build(const ElfLayout &layout)
    {
        return layout.is64 ? ElfBuilder(layout).write<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>()
                           : ElfBuilder(layout).write<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>();
    }

    static QByteArray packageJson(const QByteArray &version)
    {
        // The version goes in unescaped, so a quote or backslash in it would change the JSON.
        return "{\"name\":\"serialdesk\",\"version\":\"" + version + "\"}";
    }

private:
    explicit ElfBuilder(const ElfLayout &layout) : m_layout(layout) {}

// Offset and width come from the struct member, as the 32- and 64-bit headers differ in both.
#define SD_PUT(Type, base, member, value) put((base) + offsetof(Type, member), sizeof(Type::member), (value))

    template<typename Ehdr, typename Phdr, typename Shdr>
    QByteArray write()
    {
        const QByteArray notes = noteRegion();
        // Clear of the ELF header, which takes 64 bytes at most, and a multiple of 8, so padding
        // counted within the region also aligns file offsets.
        const qsizetype notesAt = 0x100;
        const qsizetype phAt = notesAt + notes.size() + 0x10;
        const qsizetype shAt = phAt + qsizetype(sizeof(Phdr));
        m_out = QByteArray(shAt + 2 * qsizetype(sizeof(Shdr)), '\0');
        m_out.replace(notesAt, notes.size(), notes);

        m_out[EI_MAG0] = ELFMAG0;
        m_out[EI_MAG1] = ELFMAG1;
        m_out[EI_MAG2] = ELFMAG2;
        m_out[EI_MAG3] = ELFMAG3;
        m_out[EI_CLASS] = m_layout.is64 ? ELFCLASS64 : ELFCLASS32;
        m_out[EI_DATA] = m_layout.bigEndian ? ELFDATA2MSB : ELFDATA2LSB;
        m_out[EI_VERSION] = EV_CURRENT;
        SD_PUT(Ehdr, 0, e_type, ET_EXEC);
        SD_PUT(Ehdr, 0, e_machine, m_layout.is64 ? EM_X86_64 : EM_386);
        SD_PUT(Ehdr, 0, e_version, EV_CURRENT);
        SD_PUT(Ehdr, 0, e_ehsize, sizeof(Ehdr));
        if (m_layout.withSegments) {
            SD_PUT(Ehdr, 0, e_phoff, phAt);
            SD_PUT(Ehdr, 0, e_phentsize, sizeof(Phdr));
            SD_PUT(Ehdr, 0, e_phnum, 1);
            SD_PUT(Phdr, phAt, p_type, PT_NOTE);
            SD_PUT(Phdr, phAt, p_offset, notesAt);
            SD_PUT(Phdr, phAt, p_filesz, notes.size());
            SD_PUT(Phdr, phAt, p_memsz, notes.size());
            SD_PUT(Phdr, phAt, p_align, m_layout.noteAlign);
        }
        if (m_layout.withSections) {
            SD_PUT(Ehdr, 0, e_shoff, shAt);
            SD_PUT(Ehdr, 0, e_shentsize, sizeof(Shdr));
            // Entry 0 stays zeroed as the null section that ELF reserves; the notes are entry 1.
            SD_PUT(Ehdr, 0, e_shnum, 2);
            const qsizetype noteSection = shAt + qsizetype(sizeof(Shdr));
            SD_PUT(Shdr, noteSection, sh_type, SHT_NOTE);
            SD_PUT(Shdr, noteSection, sh_flags, SHF_ALLOC);
            SD_PUT(Shdr, noteSection, sh_offset, notesAt);
            SD_PUT(Shdr, noteSection, sh_size, notes.size());
            SD_PUT(Shdr, noteSection, sh_addralign, m_layout.noteAlign);
        }
        return m_out;
    }

#undef SD_PUT

    QByteArray noteRegion()
    {
        QByteArray region;
        for (const ElfNote &note : m_layout.notes) {
            QByteArray header(12, '\0');
            // put() writes into m_out, so the buffer serves as scratch space for each header here.
            m_out = header;
            // Sizes count the terminator but not the padding: owner "FDO" gives 4.
            put(0, 4, quint64(note.owner.size() + 1));
            put(4, 4, quint64(note.desc.size() + 1));
            put(8, 4, note.type);
            region += m_out;
            region += note.owner + '\0';
            padTo(region);
            region += note.desc + '\0';
            padTo(region);
        }
        return region;
    }

    // Padding counts from the start of the region, as the header and name share one aligned block.
    void padTo(QByteArray &region) const
    {
        while (region.size() % m_layout.noteAlign != 0)
            region += '\0';
    }

    void put(qsizetype at, std::size_t width, quint64 value)
    {
        for (std::size_t i = 0; i < width; ++i) {
            // For 0x0102 in two bytes, big-endian shifts by 8 then 0 and stores 01 02;
            // little-endian stores 02 01.
            const std::size_t shift = m_layout.bigEndian ? (width - 1 - i) * 8 : i * 8;
            m_out[at + qsizetype(i)] = char((value >> shift) & 0xff);
        }
    }

    ElfLayout m_layout;
    QByteArray m_out;
};
