// Names and countries are Latin-1 bytes in the files, the fonts and the
// service; whatever shows them as UTF-8 (the state dump) converts here.
#pragma once

#include <string>

inline std::string Utf8FromLatin1(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
