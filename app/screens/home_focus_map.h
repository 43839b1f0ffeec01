#pragma once

// Arrow-key moves of the classic home layout: the top bar (playlist chip at
// the physical left, settings at the right), the four cards, the guide and
// catch-up row and the resume rail. Left and right are logical.

struct HomeFocusMap {
    bool chipVisible = false;
    bool rtl = false;
    bool showCatchup = false;
    int lastPill = 10;
    int resumeCount = 0;
    int lastCard = 0;

    int up(int node) const;
    int down(int node) const;
    int left(int node) const;
    int right(int node) const;
    // The rail node below a column.
    int railIndexFor(int column) const;
};
