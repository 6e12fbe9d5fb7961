#include "common/text_layout_cache.h"

TextLayoutCache::TextLayoutCache(std::size_t capacity_) : capacity(capacity_ > 0 ? capacity_ : 1)
{
}

TextLayout& TextLayoutCache::Get(const std::string& text)
{
    const auto found = index.find(text);
    if (found != index.end()) {
        entries.splice(entries.begin(), entries, found->second);
        return found->second->second;
    }
    if (index.size() >= capacity) {
        index.erase(entries.back().first);
        entries.pop_back();
    }
    entries.emplace_front(text, TextLayout{});
    index.emplace(text, entries.begin());
    return entries.front().second;
}
