// The variable-length LZW decoder of GIF pictures.
#include "pictures/gif_decoder.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int TABLE_SIZE = 4096;  // codes of at most 12 bits
constexpr int MAX_CODE_SIZE = 12;

struct Lzw_State {
    const Gif_Decoder_Io *io;
    int curr_size;   // bits per code now
    int clear;       // the clear code
    int ending;      // the end code
    int newcodes;    // the first free code after a clear
    int slot;        // the next free slot
    int top_slot;    // the slot at which the code size grows
    uint32_t bits;   // bits taken from the data and not used yet, lowest first
    int nbits_left;
    int navail_bytes;  // bytes of the current sub-block not taken yet
    const unsigned char *pbytes;
    unsigned char byte_buff[256];
    unsigned char stack[TABLE_SIZE];
    unsigned char suffix[TABLE_SIZE];
    uint16_t prefix[TABLE_SIZE];
};

void init_exp(Lzw_State &d, int size) {
    d.curr_size = size + 1;
    d.top_slot = 1 << d.curr_size;
    d.clear = 1 << size;
    d.ending = d.clear + 1;
    d.slot = d.newcodes = d.ending + 1;
    d.navail_bytes = d.nbits_left = 0;
    d.bits = 0;
}

// The next code, or -1 when the data sub-blocks end (a block of length 0).
int get_next_code(Lzw_State &d) {
    while (d.nbits_left < d.curr_size) {
        if (d.navail_bytes <= 0) {
            int count = d.io->get_byte(d.io->context);
            if (count == 0) return -1;
            for (int i = 0; i < count; i++)
                d.byte_buff[i] = static_cast<unsigned char>(d.io->get_byte(d.io->context));
            d.pbytes = d.byte_buff;
            d.navail_bytes = count;
        }
        d.bits |= static_cast<uint32_t>(*d.pbytes++) << d.nbits_left;
        d.nbits_left += 8;
        d.navail_bytes--;
    }
    int code = static_cast<int>(d.bits & ((1u << d.curr_size) - 1));
    d.bits >>= d.curr_size;
    d.nbits_left -= d.curr_size;
    return code;
}

struct Line_Writer {
    const Gif_Decoder_Io *io;
    unsigned char *start;
    unsigned char *next;
    int width;
    int left;

    void put(unsigned char byte) {
        *next++ = byte;
        if (--left == 0) {
            io->out_line(io->context, start, width);
            next = start;
            left = width;
        }
    }
    void flush() {
        if (left != width) io->out_line(io->context, start, width - left);
    }
};

}  // namespace

int decoder(int line_width, const Gif_Decoder_Io *io) {
    static_assert(sizeof(Lzw_State) < 32 * 1024);
    Lzw_State d;
    std::memset(&d, 0, sizeof d);
    d.io = io;

    int size = io->get_byte(io->context);
    if (size < 2 || size > 9) {
        io->bad_data(io->context);
        return -20;
    }
    init_exp(d, size);

    Line_Writer line{io, io->line, io->line, line_width, line_width};
    int oc = 0;  // the old code
    int fc = 0;  // the first character of the last string

    for (;;) {
        int c = get_next_code(d);
        if (c == d.ending || c < 0) break;

        if (c == d.clear) {
            d.curr_size = size + 1;
            d.slot = d.newcodes;
            d.top_slot = 1 << d.curr_size;
            while ((c = get_next_code(d)) == d.clear) {
            }
            if (c == d.ending || c < 0) break;
            if (c >= d.slot) c = 0;
            // Here c is a plain pixel value below the clear code.
            if (c > 255) {
                io->bad_colour(io->context);
                return -1;
            }
            oc = fc = c;
            line.put(static_cast<unsigned char>(c));
            continue;
        }

        int code = c;
        unsigned char *sp = d.stack;
        if (code >= d.slot) {
            // Only the slot about to be filled may be named before it exists.
            if (code > d.slot) {
                io->bad_data(io->context);
                return -1;
            }
            *sp++ = static_cast<unsigned char>(fc);
            code = oc;
        }
        while (code >= d.newcodes) {
            if (sp >= d.stack + TABLE_SIZE) {
                io->bad_data(io->context);
                return -1;
            }
            *sp++ = d.suffix[code];
            code = d.prefix[code];
        }
        if (code > 255) {
            io->bad_colour(io->context);
            return -1;
        }
        if (sp >= d.stack + TABLE_SIZE) {
            io->bad_data(io->context);
            return -1;
        }
        *sp++ = static_cast<unsigned char>(code);

        if (d.slot < d.top_slot) {
            fc = code;
            d.suffix[d.slot] = static_cast<unsigned char>(code);
            d.prefix[d.slot++] = static_cast<uint16_t>(oc);
            oc = c;
        }
        if (d.slot >= d.top_slot && d.curr_size < MAX_CODE_SIZE) {
            d.top_slot <<= 1;
            ++d.curr_size;
        }

        while (sp > d.stack) line.put(*--sp);
    }

    line.flush();
    return 0;
}
