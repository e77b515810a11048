// Resource numbers of pmrcfg.rc: dialog templates, their controls, the string
// table and the icon. The numbers are fixed; the program addresses every
// control by them.

// Standard dialog ids.
#define IDOK 1
#define IDCANCEL 2
#define IDC_STATIC -1

// Dialog templates.
#define IDD_ABOUT 100
#define IDD_CONFIG 102
#define IDD_SELECT_SCSI_ID 129
#define IDD_MEMORY_DUMP 131
#define IDD_SELECT_WWN 132
#define IDD_FIRMWARE 133
#define IDD_LUN_MAPPING 135
#define IDD_SELECT_LUN 136
#define IDD_SETTINGS_CHANGED 137
#define IDD_ADAPTER_INFO 139
#define IDD_NETWORK 140
#define IDD_REMOVE_ADAPTER 141
#define IDD_DEBUG 142
#define IDD_PERFORMANCE 143
#define IDD_NODE_WWN 144

// Strings and icons.
#define IDS_ABOUTBOX 101
#define IDR_MAINFRAME 128

// Main window: buttons and the adapter list.
#define IDC_APPLY 1000
#define IDC_EXIT 1001
#define IDC_ADAPTER_LIST 1019
#define IDC_REMOVE_ADAPTER 1093
#define IDC_PERFORMANCE 1117
#define IDC_FIRMWARE 1041
#define IDC_MEMORY 1038
#define IDC_RESET_BUS 1057
#define IDC_NETWORK 1086

// Main window: parameter check boxes.
#define IDC_AUTO_MAP 1004
#define IDC_NS_QUERY_ALL 1005
#define IDC_POINT_TO_POINT 1006
#define IDC_MULTIPLE_PATHS 1007
#define IDC_SLI1_MODE 1043
#define IDC_FORCE_PLOGI 1044
#define IDC_SCAN_DEVICE_ID_ORDER 1060
#define IDC_REGISTER_STATE_CHANGE 1061
#define IDC_USE_REPORT_LUNS 1062
#define IDC_ENABLE_FAILOVER 1063
#define IDC_LUN_MAPPING 1064
#define IDC_AUTO_LUN_MAPPING 1065
#define IDC_NS_AFTER_RSCN 1085
#define IDC_SHOW_UNKNOWNS 1098
#define IDC_REESTABLISH 1099
#define IDC_QUEUE_FULL_BUSY 1107
#define IDC_RESET_FOR_RETRY 1108
#define IDC_RETRY_UNIT_ATTENTION 1115
#define IDC_RETRY_PLOGI_OPEN 1127

// Main window: numeric fields and their labels.
#define IDC_MAX_LUNS 1008
#define IDC_MAX_QUEUE_DEPTH 1009
#define IDC_MAX_LUNS_LABEL 1023
#define IDC_MAX_QUEUE_DEPTH_LABEL 1024
#define IDC_EDTOV 1045
#define IDC_ALTOV 1046
#define IDC_RATOV 1047
#define IDC_ARBTOV 1048
#define IDC_EDTOV_LABEL 1049
#define IDC_ALTOV_LABEL 1050
#define IDC_RATOV_LABEL 1051
#define IDC_ARBTOV_LABEL 1052
#define IDC_EDTOV_UNIT 1053
#define IDC_ALTOV_UNIT 1054
#define IDC_RATOV_UNIT 1055
#define IDC_ARBTOV_UNIT 1056
#define IDC_WAIT_READY_TIMER 1068
#define IDC_WAIT_READY_UNIT 1069
#define IDC_WAIT_READY_LABEL 1102
#define IDC_RETRIES 1110
#define IDC_RETRY_TIMER 1111
#define IDC_RETRY_TIMER_UNIT 1112
#define IDC_RETRY_TIMER_LABEL 1113
#define IDC_RETRIES_LABEL 1114
#define IDC_LINK_TIMER_LABEL 1128
#define IDC_LINK_TIMER 1129
#define IDC_LINK_TIMER_UNIT 1130

// Main window: the target list and the static poll list.
#define IDC_POLL_LIST 1012
#define IDC_POLL_ADDRESS 1014
#define IDC_ADD_ADDRESS 1016
#define IDC_DELETE_ADDRESS 1017
#define IDC_TARGET_LIST 1020
#define IDC_ADD_MAPPING 1021
#define IDC_DELETE_MAPPING 1022
#define IDC_POLL_ADDRESS_LABEL 1026
#define IDC_POLL_LIST_LABEL 1027
#define IDC_TARGETS_LABEL 1028
#define IDC_TARGET_WWN_LABEL 1029
#define IDC_TARGET_ID_LABEL 1030
#define IDC_MODIFY_MAPPING 1031
#define IDC_LUN_MAP 1066

// Select Scsi Id and Select World Wide Name.
#define IDC_BIND_WWN 1033
#define IDC_SCSI_ID_LIST 1034
#define IDC_NODE_LIST 1040

// Memory Dump.
#define IDC_MEMORY_OFFSET 1035
#define IDC_RELOAD 1036
#define IDC_MEMORY_LIST 1037
#define IDC_MEMORY_COUNT 1039
#define IDC_DUMP_TO_FILE 1082

// Firmware download progress.
#define IDC_FIRMWARE_RESULT 1042

// Lun Mapping and MAP LUN (1067 is the LUN list of both).
#define IDC_LUN_LIST 1067
#define IDC_LUN_SCSI_ID 1068
#define IDC_LUN_WWN_LABEL 1069
#define IDC_LUN_WWN 1070
#define IDC_MODIFY_LUN 1071
#define IDC_ADD_LUN 1076
#define IDC_DELETE_LUN 1077
#define IDC_NT_LUN 1081
#define IDC_DISABLE_LUN_MAPPING 1084

// Networking Configuration.
#define IDC_ENABLE_NETWORKING 1087
#define IDC_MTU 1088
#define IDC_CLASS2 1089
#define IDC_CLASS3 1090
#define IDC_CLASS_OF_SERVICE 1091
#define IDC_MTU_LABEL 1092
#define IDC_DISABLE_FCP_POLL 1125

// Remove Adapter Warning, About box, Adapter Information, Change Node WWN.
#define IDC_REMOVE_DESCRIPTION 1094
#define IDC_DRIVER_VERSION 1100
#define IDC_PORT_WWN 1103
#define IDC_NODE_WWN 1104
#define IDC_ADAPTER_DESCRIPTION 1106
#define IDC_CHANGE_NODE_WWN 1122
#define IDC_NEW_NODE_ID 1123
#define IDC_CURRENT_NODE_WWN 1124
#define IDC_UNIQUE_NODE_WWNS 1126

// Debug message log.
#define IDC_DEBUG_LIST 1116

// Performance Parameters.
#define IDC_MAX_LATENCY 1118
#define IDC_MIN_IOS 1119
#define IDC_MAX_IOS 1120
#define IDC_HOST_POINTERS 1121
