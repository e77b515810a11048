// The standard ids the script uses. Program code has them as dlg::IDOK,
// dlg::IDCANCEL and dlg::IDC_STATIC, so this file is for the script only.
#define IDOK 1
#define IDCANCEL 2
#define IDC_STATIC -1
