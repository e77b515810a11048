/*
 * Pairs controls with the labels that name them or give their unit, purely from the rectangles in
 * the template. LabelOf tries the control's own row first and falls back to the labels above;
 * UnitOf looks to the right. All three searches accept only non-empty labels that share the
 * control's innermost group box, so text in another box cannot name it. Results are indexes into
 * tmpl.controls, with -1 for none.
 */
#include "platform/dialog/control_labels.h"

#include <algorithm>

namespace dlg {

namespace {

// Dialog units a label may reach into its control and still be beside it.
constexpr int kOverlap = 2;
// Dialog units between a control and the unit written after it, at most.
constexpr int kUnitGap = 4;

bool IsNamingLabel(const ControlTemplate& c) {
    return c.kind == ControlKind::kLabel && !c.text.empty();
}

bool Contains(const ControlTemplate& outer, const ControlTemplate& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + inner.cy <= outer.y + outer.cy;
}

// The smallest group box around a control, or none (-1).
int GroupOf(const DialogTemplate& tmpl, const ControlTemplate& control) {
    int found = -1;
    for (size_t i = 0; i < tmpl.controls.size(); ++i) {
        const ControlTemplate& group = tmpl.controls[i];
        // The address test is needed because a rectangle contains itself, and a group box would
        // otherwise be its own group.
        if (group.kind != ControlKind::kGroupBox || &group == &control || !Contains(group, control))
            continue;
        // With nested boxes the inner one wins: a box replaces the one found so far only when it
        // lies inside it.
        if (found < 0 || Contains(tmpl.controls[found], group)) found = static_cast<int>(i);
    }
    return found;
}

// A label names only controls in its own group box.
bool IsNamingLabel(const DialogTemplate& tmpl, const ControlTemplate& label,
                   const ControlTemplate& control) {
    return IsNamingLabel(label) && GroupOf(tmpl, label) == GroupOf(tmpl, control);
}

// Edges that merely touch do not overlap: a control at y 10 with height 8 ends at 18 and misses
// one that starts at 18.
bool RowsOverlap(const ControlTemplate& a, const ControlTemplate& b) {
    return a.y < b.y + b.cy && b.y < a.y + a.cy;
}

bool ColumnsOverlap(const ControlTemplate& a, const ControlTemplate& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx;
}

int LabelLeftOf(const DialogTemplate& tmpl, const ControlTemplate& control) {
    int found = -1;
    for (size_t i = 0; i < tmpl.controls.size(); ++i) {
        const ControlTemplate& label = tmpl.controls[i];
        if (!IsNamingLabel(tmpl, label, control) || !RowsOverlap(label, control) ||
            label.x + label.cx > control.x + kOverlap) {
            continue;
        }
        // The label ending furthest right is the nearest one. With a control at x 50, a label may
        // end at 52 but not at 53.
        if (found < 0 || label.x + label.cx > tmpl.controls[found].x + tmpl.controls[found].cx)
            found = static_cast<int>(i);
    }
    return found;
}

int LabelAbove(const DialogTemplate& tmpl, const ControlTemplate& control) {
    int top = control.y + kOverlap;  // labels must end above this line
    for (;;) {
        int nearest = -1;
        for (size_t i = 0; i < tmpl.controls.size(); ++i) {
            const ControlTemplate& label = tmpl.controls[i];
            if (!IsNamingLabel(tmpl, label, control) || !ColumnsOverlap(label, control) ||
                label.y + label.cy > top) {
                continue;
            }
            if (nearest < 0 ||
                label.y + label.cy > tmpl.controls[nearest].y + tmpl.controls[nearest].cy)
                nearest = static_cast<int>(i);
        }
        if (nearest < 0) return -1;
        // The labels of the nearest row: one names the control, more are headings.
        const ControlTemplate& row = tmpl.controls[nearest];
        int inRow = 0, rowTop = row.y;
        for (const ControlTemplate& label : tmpl.controls) {
            // Only labels over this control's own columns count, so two labels side by side above
            // two separate edits still name one edit each.
            if (IsNamingLabel(tmpl, label, control) && ColumnsOverlap(label, control) &&
                label.y + label.cy <= top && RowsOverlap(label, row)) {
                ++inRow;
                rowTop = std::min(rowTop, label.y);
            }
        }
        if (inRow == 1) return nearest;
        // The highest top in the heading row is the new limit, so the next round takes only labels
        // ending at or above it.
        top = rowTop;
    }
}

}  // namespace

bool IsValueControl(ControlKind kind) {
    switch (kind) {
        case ControlKind::kEdit:
        case ControlKind::kListBox:
        case ControlKind::kComboBox:
        case ControlKind::kListView:
            return true;
        default:
            return false;
    }
}

int LabelOf(const DialogTemplate& tmpl, size_t index) {
    if (index >= tmpl.controls.size()) return -1;
    const ControlTemplate& control = tmpl.controls[index];
    int left = LabelLeftOf(tmpl, control);
    return left >= 0 ? left : LabelAbove(tmpl, control);
}

int UnitOf(const DialogTemplate& tmpl, size_t index) {
    if (index >= tmpl.controls.size()) return -1;
    const ControlTemplate& control = tmpl.controls[index];
    const int end = control.x + control.cx;
    // The first match in template order is taken, not the nearest. For a control ending at 100 the
    // label must start from 98 to 104.
    for (size_t i = 0; i < tmpl.controls.size(); ++i) {
        const ControlTemplate& label = tmpl.controls[i];
        if (IsNamingLabel(tmpl, label, control) && RowsOverlap(label, control) &&
            label.x >= end - kOverlap && label.x <= end + kUnitGap)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace dlg
