// Vorbis setups written by hand, bit by bit: codebooks of any size and
// layout and residues of any partitioning, in a link libogg pages, for the
// tests of what a hostile setup makes libvorbis do. Link ogg.
#pragma once

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// A codebook of a hand-made Vorbis setup (MakeVorbisWithBooks): `used` of
// its `entries` in use, their codeword lengths a complete tree. How the
// lengths are written: in runs (all in use), one per entry, or one per entry
// with a mark for those in use (the first `used` entries).
struct VorbisBook {
    enum Lengths { RUNS, LISTED, SPARSE };
    static constexpr uint32_t ALL = UINT32_MAX;
    uint32_t entries;
    Lengths lengths = RUNS;
    uint32_t used = ALL;
    uint32_t dims = 1;
    // Values of lookup type 1, one bit each: r of them, the most with r^dims
    // at most entries (none without dimensions). Else no lookup.
    bool values = false;
};

// Bits least significant first, as Vorbis headers pack them.
class VorbisBitWriter {
public:
    void Put(uint64_t value, int bits) {
        for (int i = 0; i < bits; i++, m_bit++) {
            if (m_bit % 8 == 0) {
                bytes.push_back(0);
            }
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1u) << (m_bit % 8));
        }
    }
    void PutText(const char *text) {
        for (; *text; text++) {
            Put(static_cast<uint8_t>(*text), 8);
        }
    }
    std::vector<uint8_t> bytes;

private:
    uint64_t m_bit = 0;
};

inline int BitsOf(uint64_t v) {
    int n = 0;
    for (; v != 0; v >>= 1) {
        n++;
    }
    return n;
}

// The residues of a MakeVorbisWithBooks setup: how many, each of how many
// partitions (libvorbis builds partitions^dims codes of its phrase book's dims).
struct VorbisResidues {
    uint32_t count = 1;
    uint32_t partitions = 1;
};

// One link of silent mono short blocks (`blocks` of them) whose setup holds
// `books`, in order: one floor without partitions and residues that code
// nothing, so that no book is used while decoding but libvorbis sets every
// one up. The residues' phrase book is book `groupBook`, which must list at
// least one entry, and at least partitions^dims. Paged by libogg.
inline std::vector<uint8_t> MakeVorbisWithBooks(const std::vector<VorbisBook> &books, uint32_t groupBook,
                                                int serial = 4321, int blocks = 400,
                                                VorbisResidues residues = VorbisResidues()) {
    // Identification: mono, 22050 Hz, both block sizes 256.
    VorbisBitWriter id;
    id.Put(1, 8);
    id.PutText("vorbis");
    id.Put(0, 32);
    id.Put(1, 8);
    id.Put(22050, 32);
    for (int i = 0; i < 3; i++) {
        id.Put(0, 32);  // bit rates
    }
    id.Put(8, 4);
    id.Put(8, 4);
    id.Put(1, 1);
    VorbisBitWriter comment;
    comment.Put(3, 8);
    comment.PutText("vorbis");
    comment.Put(4, 32);
    comment.PutText("test");
    comment.Put(0, 32);
    comment.Put(1, 1);

    VorbisBitWriter setup;
    setup.Put(5, 8);
    setup.PutText("vorbis");
    setup.Put(books.size() - 1, 8);
    for (const VorbisBook &book : books) {
        const uint32_t used = book.used == VorbisBook::ALL ? book.entries : book.used;
        // A complete tree of `used` leaves: 2^k - m at depth k, 2m at k + 1.
        const int k = std::max(BitsOf(used) - 1, 1);
        const uint32_t m = used > (1u << k) ? used - (1u << k) : 0;
        const uint32_t shallow = used == 1 ? 1 : (1u << k) - m;
        setup.Put(0x564342, 24);
        setup.Put(book.dims, 16);
        setup.Put(book.entries, 24);
        if (book.lengths == VorbisBook::RUNS) {
            setup.Put(1, 1);
            setup.Put(static_cast<uint64_t>(k - 1), 5);
            setup.Put(shallow, BitsOf(book.entries));
            if (shallow < book.entries) {
                setup.Put(book.entries - shallow, BitsOf(book.entries - shallow));
            }
        } else {
            setup.Put(0, 1);
            setup.Put(book.lengths == VorbisBook::SPARSE ? 1 : 0, 1);
            for (uint32_t e = 0; e < book.entries; e++) {
                if (book.lengths == VorbisBook::SPARSE) {
                    setup.Put(e < used ? 1 : 0, 1);
                    if (e >= used) {
                        continue;
                    }
                }
                setup.Put(static_cast<uint64_t>(e < shallow ? k - 1 : k), 5);
            }
        }
        if (!book.values) {
            setup.Put(0, 4);
            continue;
        }
        setup.Put(1, 4);
        setup.Put(0, 32);  // least value
        setup.Put(0, 32);  // step
        setup.Put(0, 4);   // one bit a value
        setup.Put(0, 1);
        uint64_t r = 0;
        auto fits = [&book](uint64_t v) {
            uint64_t power = 1;
            for (uint32_t d = 0; d < book.dims && power <= book.entries; d++) {
                power *= v;
            }
            return power <= book.entries;
        };
        while (book.dims > 0 && fits(r + 1)) {
            r++;
        }
        for (uint64_t v = 0; v < r; v++) {
            setup.Put(v & 1, 1);
        }
    }
    setup.Put(0, 6);  // one time placeholder
    setup.Put(0, 16);
    setup.Put(0, 6);  // one floor: type 1, no partitions, range 256
    setup.Put(1, 16);
    setup.Put(0, 5);
    setup.Put(0, 2);
    setup.Put(8, 4);
    setup.Put(residues.count - 1, 6);  // residues of type 1 over no samples
    for (uint32_t r = 0; r < residues.count; r++) {
        setup.Put(1, 16);
        setup.Put(0, 24);
        setup.Put(0, 24);
        setup.Put(0, 24);
        setup.Put(residues.partitions - 1, 6);
        setup.Put(groupBook, 8);
        for (uint32_t p = 0; p < residues.partitions; p++) {
            setup.Put(0, 4);  // no books
        }
    }
    setup.Put(0, 6);  // one mapping: one submap, no coupling
    setup.Put(0, 16);
    setup.Put(0, 1);
    setup.Put(0, 1);
    setup.Put(0, 2);
    setup.Put(0, 8);
    setup.Put(0, 8);
    setup.Put(0, 8);
    setup.Put(0, 6);  // one mode: short blocks, mapping 0
    setup.Put(0, 1);
    setup.Put(0, 16);
    setup.Put(0, 16);
    setup.Put(0, 8);
    setup.Put(1, 1);

    std::vector<uint8_t> out;
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_page page;
    auto emit = [&out, &page] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    const std::vector<uint8_t> *headers[] = {&id.bytes, &comment.bytes, &setup.bytes};
    for (int i = 0; i < 3; i++) {
        ogg_packet packet{};
        packet.packet = const_cast<uint8_t *>(headers[i]->data());
        packet.bytes = static_cast<long>(headers[i]->size());
        packet.b_o_s = i == 0;
        packet.packetno = i;
        ogg_stream_packetin(&os, &packet);
        if (i == 0) {
            while (ogg_stream_flush(&os, &page) != 0) {
                emit();
            }
        }
    }
    while (ogg_stream_flush(&os, &page) != 0) {
        emit();
    }
    // An audio packet of one zero byte: a short block whose channel is unused.
    // After the first, each gives half a block: 128 samples.
    uint8_t silent = 0;
    for (int i = 0; i < blocks; i++) {
        ogg_packet packet{};
        packet.packet = &silent;
        packet.bytes = 1;
        packet.e_o_s = i == blocks - 1;
        packet.granulepos = static_cast<ogg_int64_t>(i) * 128;
        packet.packetno = 3 + i;
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
            emit();
        }
    }
    while (ogg_stream_flush(&os, &page) != 0) {
        emit();
    }
    ogg_stream_clear(&os);
    return out;
}
