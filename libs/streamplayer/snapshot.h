#pragma once

#include <string>

extern "C" {
struct AVFrame;
}

namespace sp {
// Encodes the frame as JPEG into `path` (folder created; a free name next to it when the file
// exists). 0 on success, -2 no usable frame, -3 encode or write failure (errno: the system's
// reason, EIO for an encoder failure; nothing is left at the path).
int write_jpeg(const AVFrame* frame, const std::string& path, std::string* written = nullptr);
} // namespace sp
