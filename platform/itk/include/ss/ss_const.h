// ss/ss_const.h: file kinds and machine types of the file services.
#ifndef SS_SS_CONST_H
#define SS_SS_CONST_H

#define SS_TEXT 1
#define SS_BINARY 2

#define SS_UNIX_MACHINE 1
#define SS_WNT_MACHINE 2

#endif
