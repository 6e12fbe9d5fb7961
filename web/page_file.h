// A page file that is read for every request, as far as anyone can tell,
// without being read from disk for every request.
//
// Opening and reading a page costs several system calls; at thousands of
// requests a second they were a large part of the web control's work. The
// page text is kept together with what the file system reports about the
// file (device, inode, size, modification and change times), and the file
// is read again as soon as any of these differs. A change made within the
// settling time before the copy was taken could share its timestamps with
// the copy (file times have a coarse clock), so such a copy is never
// trusted: a file changed less than that long ago is read every time. A
// change therefore always shows on the next request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class PageFile {
public:
    // How the file is read from disk: ReadPageText (page_text.h) unless
    // told otherwise.
    using Reader = std::function<bool(const std::string& path, std::string& text)>;

    explicit PageFile(std::string path, std::chrono::milliseconds settling = std::chrono::seconds(2),
                      Reader reader = nullptr);

    // As ReadPageText: the page text of the file, or false (text untouched)
    // when it cannot be read. Safe on any number of threads at once.
    bool Read(std::string& text);

private:
    struct Identity {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0, changed = 0; // nanoseconds since the epoch
        bool operator==(const Identity& o) const
        {
            return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
                   changed == o.changed;
        }
    };
    static bool Stat(const std::string& path, Identity& identity);

    const std::string path;
    const std::chrono::milliseconds settling;
    const Reader reader;
    mutable std::mutex lock;
    bool kept = false; // the copy below may be served without reading
    Identity keptIdentity;
    std::string keptText;
};
