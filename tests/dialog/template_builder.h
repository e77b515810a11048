// Dialog templates written in code for the framework's tests.
#pragma once

#include <string>

#include "platform/dialog/dialog_template.h"

namespace dlg::test {

// Collects a dialog template through chained calls, so a test can state a dialog in one
// expression. The control methods all go through Add, which appends to m_Template and returns the
// builder, so controls stand in the template in the order of the calls. Build and the conversion
// hand out copies, which leaves the builder usable afterwards.
class TemplateBuilder {
  public:
    // A style passed here replaces the whole default, WS_VISIBLE included; it isn't added to it.
    TemplateBuilder(int id, std::string caption,
                    uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                     WS_VISIBLE) {
        m_Template.id = id;
        m_Template.caption = std::move(caption);
        m_Template.style = style;
        m_Template.cx = 200;
        m_Template.cy = 100;
        m_Template.fontName = "MS Sans Serif";
    }

    // extra: more style bits (WS_DISABLED to start disabled). Controls start
    // shown; Hidden() hides the last one added.
    TemplateBuilder& Hidden() {
        // Needs a control added before it, since back() has no meaning on an empty list. Push(1,
        // "A").Push(2, "B").Hidden() hides 2 only.
        m_Template.controls.back().style &= ~WS_VISIBLE;
        return *this;
    }

    TemplateBuilder& Push(int id, std::string text, uint32_t extra = 0) {
        return Add(id, ControlKind::kPushButton, "BUTTON", std::move(text),
                   BS_PUSHBUTTON | WS_TABSTOP, extra);
    }
    TemplateBuilder& DefPush(int id, std::string text, uint32_t extra = 0) {
        return Add(id, ControlKind::kDefPushButton, "BUTTON", std::move(text),
                   BS_DEFPUSHBUTTON | WS_TABSTOP, extra);
    }
    TemplateBuilder& Check(int id, std::string text, uint32_t extra = 0) {
        return Add(id, ControlKind::kCheckBox, "BUTTON", std::move(text),
                   BS_AUTOCHECKBOX | WS_TABSTOP, extra);
    }
    // Has no WS_TABSTOP, unlike Check. Pass WS_GROUP as extra on the first button of each group.
    TemplateBuilder& Radio(int id, std::string text, uint32_t extra = 0) {
        return Add(id, ControlKind::kRadioButton, "BUTTON", std::move(text), BS_AUTORADIOBUTTON,
                   extra);
    }
    TemplateBuilder& Group(int id, std::string text, uint32_t extra = 0) {
        return Add(id, ControlKind::kGroupBox, "BUTTON", std::move(text), BS_GROUPBOX, extra);
    }
    TemplateBuilder& Label(int id, std::string text, uint32_t extra = 0) {
        return Add(id, ControlKind::kLabel, "STATIC", std::move(text), SS_LEFT, extra);
    }
    TemplateBuilder& EditBox(int id, uint32_t extra = 0) {
        return Add(id, ControlKind::kEdit, "EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER,
                   extra);
    }
    // An extra passed here replaces LBS_NOTIFY, so repeat that bit if the list must still report
    // selections.
    TemplateBuilder& List(int id, uint32_t extra = LBS_NOTIFY) {
        return Add(id, ControlKind::kListBox, "LISTBOX", "", WS_TABSTOP | WS_VSCROLL, extra);
    }
    TemplateBuilder& Combo(int id, uint32_t extra = 0) {
        return Add(id, ControlKind::kComboBox, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_TABSTOP,
                   extra);
    }
    TemplateBuilder& View(int id, uint32_t extra = LVS_SINGLESEL) {
        return Add(id, ControlKind::kListView, "SysListView32", "", LVS_REPORT | WS_TABSTOP, extra);
    }

    DialogTemplate Build() const { return m_Template; }
    operator DialogTemplate() const { return m_Template; }

  private:
    TemplateBuilder& Add(int id, ControlKind kind, std::string className, std::string text,
                         uint32_t style, uint32_t extra) {
        ControlTemplate c;
        c.id = id;
        c.kind = kind;
        c.className = std::move(className);
        c.text = std::move(text);
        // The bits are only ORed together, so extra can add a style but can't take WS_VISIBLE
        // away; that is what Hidden() is for.
        c.style = WS_CHILD | WS_VISIBLE | style | extra;
        m_Template.controls.push_back(std::move(c));
        return *this;
    }

    DialogTemplate m_Template;
};

}  // namespace dlg::test
