#pragma once

// The places focus can be sent to by name in the TV browser, and where the
// top bar leads back to.

#include <optional>

enum class BrowserNode { top, catSearch, catRail, chSearch, chResults, preview };

// What a key does on the browser's top bar.
enum class BrowserTopOutcome { pop, leave, stay };

// The node the top bar returns to: the search and list nodes themselves,
// the item list from the preview, the category list otherwise.
inline BrowserNode browserTopReturn(std::optional<BrowserNode> node)
{
    if (!node)
        return BrowserNode::catRail;
    switch (*node) {
    case BrowserNode::catSearch:
    case BrowserNode::catRail:
    case BrowserNode::chSearch:
    case BrowserNode::chResults: return *node;
    case BrowserNode::preview: return BrowserNode::chResults;
    case BrowserNode::top: return BrowserNode::catRail;
    }
    return BrowserNode::catRail;
}
