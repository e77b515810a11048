// Where dialogs find their templates and strings by number.
#pragma once

#include <string>

#include "platform/dialog/dialog_template.h"

namespace dlg {

// The resources that Dialog(templateId) and LoadString read. The program
// passes &Resources(); tests pass a set of their own. Not owned; null clears.
void UseTemplates(const ResourceSet* resources);

// Uses a resource set until the scope ends, then the one in use before.
class TemplatesScope {
  public:
    explicit TemplatesScope(const ResourceSet* resources);
    ~TemplatesScope();
    TemplatesScope(const TemplatesScope&) = delete;
    TemplatesScope& operator=(const TemplatesScope&) = delete;

  private:
    const ResourceSet* m_Previous;
};

const DialogTemplate* FindTemplate(int templateId);
// The string table entry, empty when there is none.
std::string LoadString(int stringId);

}  // namespace dlg
