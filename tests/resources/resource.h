/* Names two control ids and one dialog id as macros. */
#define IDOK 1
#define IDC_STATIC -1
#define IDD_FIRMWARE 133
