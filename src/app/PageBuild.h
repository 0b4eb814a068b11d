// Building blocks of the wizard's forms: controls placed with their names and geometry,
// the fonts the pages use, and the frame every page shares.
#pragma once

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <string>

template <class T>
T* Place(TForm* form, TWinControl* parent, const char* name, int32_t left, int32_t top,
         int32_t width, int32_t height, const std::string& caption = std::string()) {
  T* c = new T(form);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  if (!caption.empty()) c->SetCaption(caption);
  return c;
}

inline TFont ArialFont(int32_t height) {
  TFont f;
  f.Name = "Arial";
  f.Height = height;
  return f;
}

// A label of fixed size: its size is set before its text, which would size it otherwise.
inline TLabel* PlaceLabel(TForm* form, TWinControl* parent, const char* name, int32_t left,
                          int32_t top, int32_t width, int32_t height, const std::string& caption) {
  auto* l = new TLabel(form);
  l->SetName(name);
  l->SetAutoSize(false);
  l->SetParent(parent);
  l->SetBounds(left, top, width, height);
  l->SetCaption(caption);
  return l;
}

// A label of fixed size whose words wrap, in Arial height 11.
inline TLabel* PlaceText(TForm* form, TWinControl* parent, const char* name, int32_t left,
                         int32_t top, int32_t width, int32_t height, const std::string& caption) {
  TLabel* l = PlaceLabel(form, parent, name, left, top, width, height, caption);
  l->SetWordWrap(true);
  l->SetFont(ArialFont(11));
  return l;
}

// A wizard page: centred dialog without border icons, in front of other windows, with
// the default font "MS Sans Serif" height 11.
inline void PageFrame(TForm* form, const char* name, const std::string& caption, int32_t width,
                      int32_t height) {
  form->SetName(name);
  form->SetCaption(caption);
  form->SetBorderStyle(TFormBorderStyle::bsDialog);
  form->SetBorderIcons(0);
  form->SetFormStyle(TFormStyle::fsStayOnTop);
  form->SetPosition(TPosition::poScreenCenter);
  form->SetClientSize(width, height);
  form->SetVisible(false);
}
