// sign_data.cpp - reading the sign data file.
#include "sign_data.hpp"

#include "charset.hpp"
#include "file_io.hpp"
#include "limits.hpp"

SignData parse_sign_data(const std::string &utf8) {
    SignData data;
    size_t begin = 0;
    while (begin < utf8.size()) {
        size_t end = utf8.find('|', begin);
        if (end == std::string::npos) end = utf8.size();
        std::string pair = utf8.substr(begin, end - begin);
        size_t equals = pair.find('=');
        if (equals != std::string::npos && equals > 0) data.emplace(pair.substr(0, equals), pair.substr(equals + 1));
        begin = end + 1;
    }
    return data;
}

bool read_sign_data(const std::string &path, SignData &data, std::string &error) {
    std::string gbk;
    ReadStatus read = read_file_bounded(path, MAX_SIGN_DATA_BYTES, gbk);
    if (read == ReadStatus::too_large) {
        error = "the sign data file " + path + " is larger than " + describe_size(MAX_SIGN_DATA_BYTES) +
                ", which is not sign data";
        return false;
    }
    if (read != ReadStatus::ok) {
        error = "cannot read the sign data file " + path;
        return false;
    }
    // Converted before splitting: in GBK the byte of "|" can also be the
    // second byte of a Chinese character, in UTF-8 it never is.
    std::string utf8;
    if (!convert_charset(gbk, "GBK", "UTF-8", utf8)) {
        error = "the sign data file " + path + " is not GBK text";
        return false;
    }
    data = parse_sign_data(utf8);
    return true;
}
