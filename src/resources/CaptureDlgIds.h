/* Dialog template 2011, the capture dialog, with its about box, accelerators, pictures and
   cursors. Shared by the resource scripts and the dialog's code, so plain preprocessor numbers. */
#ifndef ZRV_CAPTURE_DLG_IDS_H
#define ZRV_CAPTURE_DLG_IDS_H

#define IDD_CAPTURE 2011
#define IDD_ABOUT 100
#define IDR_CAPTURE_ACCELERATORS 2020
/* Escape is mapped to this command, which nothing handles. */
#define ID_CAPTURE_ESCAPE 32771

/* Buttons */
#define IDC_CAPTURE 2011
#define IDC_ACCEPT 2008
#define IDC_AUTO_FOCUS 2072

/* Zoom */
#define IDC_ZOOM 2012
#define IDC_ZOOM_OUT_LABEL 2013
#define IDC_ZOOM_IN_LABEL 2014

/* Image views and their frames */
#define IDC_LIVE_VIEW 2006
#define IDC_OUTPUT_VIEW 2007
#define IDC_LIVE_FRAME 2002
#define IDC_OUTPUT_FRAME 2003

/* Labels and message lines */
#define IDC_STILL_SIZE 2015
#define IDC_OUTPUT_SIZE 2009
#define IDC_MESSAGE 2053
#define IDC_ADDITIONAL_TEXT 2054
#define IDC_SPARE_LABEL1 2067
#define IDC_SPARE_LABEL2 2068
#define IDC_SPARE_LABEL3 2069
#define IDC_HIDDEN_AT_START 2070

/* Quality groups: marks, frames outside the visible area, and the boxes' placeholders */
#define IDC_LIVE_MARK 2055
#define IDC_STILL_MARK 2056
#define IDC_LIVE_GROUP 2004
#define IDC_STILL_GROUP 2005
#define IDC_QUALITY_PLACE0 2057
#define IDC_QUALITY_PLACE1 2060
#define IDC_QUALITY_PLACE2 2059
#define IDC_QUALITY_PLACE3 2061
#define IDC_QUALITY_PLACE4 2063
#define IDC_QUALITY_PLACE5 2062
#define IDC_QUALITY_PLACE6 2064
#define IDC_QUALITY_PLACE7 2066
#define IDC_QUALITY_PLACE8 2065

/* Pictures and cursors */
#define IDI_CAPTURE 2018
#define IDB_QUALITY_MARK 2021
#define IDB_QUALITY_CROSS 2022
#define IDB_QUALITY_TICK 2023
#define IDB_QUALITY_BAR 2024
#define IDB_AUTO_FOCUS_DISABLED 2028
#define IDB_AUTO_FOCUS 2029
#define IDC_CURSOR_DIAGONAL_MAIN 2015  /* top-left, bottom-right handles */
#define IDC_CURSOR_MOVE 2016           /* the move handle */
#define IDC_CURSOR_DIAGONAL_CROSS 2017 /* top-right, bottom-left handles */

#endif
