/*
 * Chooses the font and dialog units for a template. The template's font name is mapped to an
 * installed family, and the size is then lowered in steps until each control's text fits its box.
 * The result is cached under a key built from the inputs, so opening the same template again skips
 * the measuring.
 */
#include "platform/dialog/qt/dialog_font.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <utility>

#include "platform/dialog/qt/text_fit.h"

namespace dlg::qt {

namespace {

std::string Lower(std::string text) {
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which plain char can yield for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool FixedPitch(const std::string& name) {
    std::string lower = Lower(name);
    // The first two names match anywhere, so "Courier New" counts; the last two must be the whole
    // name.
    return lower.find("courier") != std::string::npos || lower.find("mono") != std::string::npos ||
           lower == "fixedsys" || lower == "terminal";
}

// Candidates are tried in order of preference, and the fallback is returned without checking that
// it is installed.
QString FirstInstalled(const QStringList& candidates, const QString& fallback) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : candidates) {
        if (installed.contains(family, Qt::CaseInsensitive)) return family;
    }
    return fallback;
}

bool AllTextsFit(const DialogTemplate& tmpl, const DialogFont& chosen, const QStyle& style) {
    for (const ControlTemplate& control : tmpl.controls) {
        QSize box = chosen.units.Rect(control).size();
        if (!TextFits(control.kind, QString::fromStdString(control.text), box, chosen.font,
                      style)) {
            return false;
        }
    }
    return true;
}

DialogFont FirstFontAllTextsFit(const DialogTemplate& tmpl, const QStyle& style) {
    DialogFont chosen;
    chosen.font = MapTemplateFont(tmpl.fontName, tmpl.fontSize);
    // The units are taken once, at the nominal size, and kept while the font shrinks. The boxes
    // therefore stay as large as the template intends and only the text gets smaller.
    chosen.units = BaseUnits(chosen.font);
    const double nominal = chosen.font.pointSizeF();
    // From 8 points this tries 8, 7.75, 7.5 and so on, down to the smallest share allowed, and the
    // largest size that fits wins.
    for (double size = nominal; size >= nominal * kSmallestFontShare; size -= 0.25) {
        chosen.font.setPointSizeF(size);
        if (AllTextsFit(tmpl, chosen, style)) return chosen;
    }
    // Nothing fitted, so the lower limit itself is used, which the quarter-point steps may have
    // passed over.
    chosen.font.setPointSizeF(nominal * kSmallestFontShare);
    return chosen;
}

// Everything the choice is made from: the template's font, each control's
// kind, place and text, the style and the screen's resolution.
std::string ChoiceKey(const DialogTemplate& tmpl, const QStyle& style) {
    std::string key = tmpl.fontName + '\n' + std::to_string(tmpl.fontSize) + '\n' +
                      style.name().toStdString() + '\n';
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        key += std::to_string(screen->logicalDotsPerInch());
    for (const ControlTemplate& control : tmpl.controls) {
        // The text's length goes in ahead of the text, so a text that contains line breaks cannot
        // be mistaken for the fields of the next control.
        for (int number : {static_cast<int>(control.kind), control.x, control.y, control.cx,
                           control.cy, static_cast<int>(control.text.size())}) {
            key += '\n' + std::to_string(number);
        }
        key += '\n' + control.text;
    }
    return key;
}

}  // namespace

QFont MapTemplateFont(const std::string& name, int pointSize) {
    QFont font;
    if (FixedPitch(name)) {
        font.setFamily(FirstInstalled({"Liberation Mono", "DejaVu Sans Mono"}, "Monospace"));
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        // Whole-pixel character cells, as Windows draws them: a column of
        // text then starts where the dialog units say (4 units a character).
        font.setHintingPreference(QFont::PreferFullHinting);
    } else {
        font.setFamily(FirstInstalled({"Liberation Sans", "DejaVu Sans"}, "Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    // Qt needs a point size above zero, so a template without one gets 8.
    font.setPointSize(pointSize > 0 ? pointSize : 8);
    return font;
}

// Measuring every text at each size takes longer than building some
// windows: a template is measured once.
DialogFont ChooseDialogFont(const DialogTemplate& tmpl, const QStyle& style) {
    // Entries stay until the program ends. A changed text, style or screen resolution makes a new
    // key, and so a new measurement, rather than replacing an entry.
    static std::map<std::string, DialogFont> chosen;
    std::string key = ChoiceKey(tmpl, style);
    auto found = chosen.find(key);
    if (found != chosen.end()) return found->second;
    return chosen.emplace(std::move(key), FirstFontAllTextsFit(tmpl, style)).first->second;
}

}  // namespace dlg::qt
