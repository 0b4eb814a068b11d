/*
 * Resolves dotted names to live components: the first part picks one of the application's forms,
 * each further part is looked up in the component found before it. A missing part throws
 * TDriverFailure quoting it.
 */
#include "platform/forms/FormsDriver.h"

#include "platform/forms/Forms.h"

TForm* TFormsDriver::FindForm(const std::string& name) {
  for (TForm* f : Application->Forms())
    if (SameText(f->Name(), name)) return f;
  return nullptr;
}

TComponent& TFormsDriver::Find(const std::string& path) {
  size_t dot = path.find('.');
  const std::string first = path.substr(0, dot);
  TComponent* c = FindForm(first);
  if (!c) throw TDriverFailure("no form named \"" + first + "\"");
  while (dot != std::string::npos) {
    // In "Main.Panel.Ok" dot is 4 and next is 10, so the name is the 10 - 4 - 1 = 5 characters
    // "Panel"; the last part runs to the end.
    const size_t next = path.find('.', dot + 1);
    const std::string name =
        path.substr(dot + 1, next == std::string::npos ? next : next - dot - 1);
    TComponent* inner = c->FindComponent(name);
    if (!inner)
      throw TDriverFailure("\"" + c->Name() + "\" owns no component named \"" + name + "\"");
    c = inner;
    dot = next;
  }
  return *c;
}

void TFormsDriver::WrongKind(const std::string& path, const TComponent& found) {
  throw TDriverFailure("\"" + path + "\" is a " + found.ClassName() + ", not the kind asked for");
}
