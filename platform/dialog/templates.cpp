/*
 * Looks up dialog templates and strings by number in one process-wide resource set, chosen by
 * UseTemplates or a TemplatesScope; with no set chosen, lookups find nothing.
 */
#include "platform/dialog/templates.h"

namespace dlg {

namespace {
const ResourceSet*& Current() {
    static const ResourceSet* resources = nullptr;
    return resources;
}
}  // namespace

void UseTemplates(const ResourceSet* resources) {
    Current() = resources;
}

TemplatesScope::TemplatesScope(const ResourceSet* resources) : m_Previous(Current()) {
    Current() = resources;
}

// Nested scopes must end in reverse order, since each puts back the set it found.
TemplatesScope::~TemplatesScope() {
    Current() = m_Previous;
}

const DialogTemplate* FindTemplate(int templateId) {
    const ResourceSet* resources = Current();
    if (resources == nullptr) return nullptr;
    auto it = resources->dialogs.find(templateId);
    // Points into the set itself, so it is valid only while that set keeps the entry.
    return it == resources->dialogs.end() ? nullptr : &it->second;
}

std::string LoadString(int stringId) {
    const ResourceSet* resources = Current();
    if (resources == nullptr) return {};
    auto it = resources->strings.find(stringId);
    return it == resources->strings.end() ? std::string() : it->second;
}

}  // namespace dlg
