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

// Where focus goes when it leaves a search field (or the top bar) by an
// exit, with `saved` the search node last left for the top bar; none: it
// stays.
template <class Exit>
std::optional<BrowserNode> browserSearchTarget(BrowserNode from, Exit exit, std::optional<BrowserNode> saved)
{
    switch (from) {
    case BrowserNode::top:
        if (exit == Exit::down || exit == Exit::back)
            return browserTopReturn(saved);
        return std::nullopt;
    case BrowserNode::catSearch:
        switch (exit) {
        case Exit::up: return BrowserNode::top;
        case Exit::down: return BrowserNode::catRail;
        case Exit::right: return BrowserNode::chSearch;
        case Exit::back: return BrowserNode::catRail;
        default: return std::nullopt;
        }
    case BrowserNode::chSearch:
        switch (exit) {
        case Exit::up: return BrowserNode::top;
        case Exit::down: return BrowserNode::chResults;
        case Exit::left: return BrowserNode::catSearch;
        case Exit::back: return BrowserNode::chResults;
        default: return std::nullopt;
        }
    default: return std::nullopt;
    }
}
