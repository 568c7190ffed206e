// The dialog templates of the sheet's eight pages and the wait dialog as data:
// every control with its id, dialog-unit rectangle, text, limit and style, and
// how each page exchanges its controls with its values.
#pragma once
#include <string>
#include <vector>

#include "console/settings_pages.h"

namespace tolmara::console {

enum class ControlKind { kLabel, kGroup, kEdit, kCombo, kCheck, kButton, kList };

enum ControlStyle : unsigned { kStylePlain = 0, kStyleDigits = 1, kStylePassword = 2 };

inline constexpr int kNoId = -1;  // a label nobody addresses

struct ControlSpec {
  ControlKind kind;
  int id;
  int x, y, width, height;  // dialog units
  const char* text;
  int limit = 0;  // most characters an edit takes; 0 for none
  unsigned style = kStylePlain;
  std::vector<const char*> items;  // a combo box's, in order
};

// How one control meets a page value.
enum class Exchange {
  kText,      // edit text <-> text
  kSwitch,    // check box <-> 0 or 1
  kIndex,     // combo selection <-> item index
  kItemText,  // combo selection <-> item text
};

struct Binding {
  int id;
  Exchange exchange;
  std::string& (*text)(SettingsPages&);
  int& (*number)(SettingsPages&);
};

// A check box and the controls enabled exactly while it is checked.
struct EnableRule {
  int check_id;
  std::vector<int> dependents;
};

struct PageLayout {
  Page page;
  int dialog_id;
  const char* caption;
  std::vector<ControlSpec> controls;
  std::vector<Binding> bindings;  // in exchange order
  std::vector<EnableRule> enable_rules;
  std::vector<int> trimmed_on_focus_out;
};

inline constexpr int kPageWidth = 202;
inline constexpr int kPageHeight = 114;

// The eight pages in tab order.
const std::vector<PageLayout>& SheetPages();
const PageLayout& LayoutOf(Page page);

// The wait dialog (template 134): its size and its one static text.
inline constexpr int kWaitDialogId = 134;
inline constexpr int kWaitWidth = 151;
inline constexpr int kWaitHeight = 28;
const ControlSpec& WaitTextControl();

// The dialog in which a client of the advanced page is added or edited.
inline constexpr int kClientDialogWidth = 180;
inline constexpr int kClientDialogHeight = 66;
const std::vector<ControlSpec>& ClientDialogControls();

}  // namespace tolmara::console
