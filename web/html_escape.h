// Text that goes into a page as text, never as markup: a team name typed
// at the scorer's desk may hold anything, "<script>" included.
// Plain C++ on bytes.
#pragma once

#include <string>
#include <string_view>

// The text with & < > " ' written as character references (&amp; &lt;
// &gt; &quot; &#39;) and every other byte kept as it is, so UTF-8 names
// stay UTF-8. Safe between tags and inside attribute values in either
// kind of quotes.
std::string EscapeHtml(std::string_view text);
