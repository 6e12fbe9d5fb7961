#include "web/page_text.h"

#include <cstdio>
#include <filesystem>
#include <memory>

bool ReadPageText(const std::string& path, std::string& text)
{
    // Only a regular file is a page. Opening a FIFO would hold the worker
    // (and with it the server's stop, so the program's end) until someone
    // writes to it; a device such as /dev/zero never ends.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    // Bytes exactly as stored: a text-mode stream would convert line ends
    // on some systems, and the toolkit's readers would convert characters.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    std::string bytes;
    char buffer[16384];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, count);
    // A name that opens but cannot be read (a folder) is no page.
    if (std::ferror(file.get()))
        return false;
    text = ToPageText(bytes);
    return true;
}

std::string ToPageText(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16 + 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            text += "\r\n";
        } else if (c == '\n') {
            text += "\r\n";
        } else {
            text += c;
        }
    }
    const char last = bytes.empty() ? '\n' : bytes.back();
    if (last != '\n' && last != '\r')
        text += "\r\n";
    return text;
}

std::string ReplacePlaceholders(std::string_view page, const std::vector<Replacement>& replacements)
{
    // The page as pieces, each marked whether a replacement inserted it;
    // only the pieces of the original page are searched.
    struct Piece {
        std::string text;
        bool inserted;
    };
    std::vector<Piece> pieces{{std::string(page), false}};

    for (const auto& [placeholder, value] : replacements) {
        if (placeholder.empty())
            continue;
        std::vector<Piece> next;
        for (Piece& piece : pieces) {
            if (piece.inserted) {
                next.push_back(std::move(piece));
                continue;
            }
            std::size_t start = 0;
            std::size_t found;
            while ((found = piece.text.find(placeholder, start)) != std::string::npos) {
                next.push_back({piece.text.substr(start, found - start), false});
                next.push_back({value, true});
                start = found + placeholder.size();
            }
            next.push_back({piece.text.substr(start), false});
        }
        pieces = std::move(next);
    }

    std::string result;
    for (const Piece& piece : pieces)
        result += piece.text;
    return result;
}

std::string FrameResponse(std::string_view body)
{
    std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: ";
    response += std::to_string(body.size());
    response += "\r\n\r\n";
    response += body;
    return response;
}
