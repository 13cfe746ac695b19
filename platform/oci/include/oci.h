// oci.h: the part of the Oracle Call Interface that the database session
// layer and an ordinary client program use: environment and handles, logon
// and logoff (also through server and session handles), statements with
// bound inputs and defined outputs, scrollable fetches, transactions,
// attributes and error texts.
//
// Declared from Oracle's published C interface, with the vendor's names,
// values and signatures, so that the same calling code links against this
// substitute here and against the vendor's client library on a site.
#ifndef OCI_H
#define OCI_H

#include "oratypes.h"

#if defined(_WIN32)
#define OCI_API
#else
#define OCI_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Handles are opaque to the caller.
typedef struct OCIEnv OCIEnv;
typedef struct OCIError OCIError;
typedef struct OCISvcCtx OCISvcCtx;
typedef struct OCIServer OCIServer;
typedef struct OCISession OCISession;
typedef struct OCIStmt OCIStmt;
typedef struct OCIBind OCIBind;
typedef struct OCIDefine OCIDefine;
typedef struct OCISnapshot OCISnapshot;

// Return codes of every call.
#define OCI_SUCCESS 0
#define OCI_SUCCESS_WITH_INFO 1
#define OCI_NO_DATA 100
#define OCI_ERROR (-1)
#define OCI_INVALID_HANDLE (-2)

// Modes.
#define OCI_DEFAULT 0x00000000
#define OCI_THREADED 0x00000001
#define OCI_OBJECT 0x00000002
#define OCI_STMT_SCROLLABLE_READONLY 0x00000008

// Handle types.
#define OCI_HTYPE_ENV 1
#define OCI_HTYPE_ERROR 2
#define OCI_HTYPE_SVCCTX 3
#define OCI_HTYPE_STMT 4
#define OCI_HTYPE_BIND 5
#define OCI_HTYPE_DEFINE 6
#define OCI_HTYPE_SERVER 8
#define OCI_HTYPE_SESSION 9

// Statement syntax.
#define OCI_NTV_SYNTAX 1

// Credentials of OCISessionBegin.
#define OCI_CRED_RDBMS 1
#define OCI_CRED_EXT 2

// Modes of OCILogon2.
#define OCI_LOGON2_STMTCACHE 0x0004

// Fetch orientations.
#define OCI_FETCH_CURRENT 0x01
#define OCI_FETCH_NEXT 0x02
#define OCI_FETCH_FIRST 0x04
#define OCI_FETCH_LAST 0x08
#define OCI_FETCH_PRIOR 0x10
#define OCI_FETCH_ABSOLUTE 0x20
#define OCI_FETCH_RELATIVE 0x40

// Attributes.
#define OCI_ATTR_SERVER 6
#define OCI_ATTR_SESSION 7
#define OCI_ATTR_ROW_COUNT 9
#define OCI_ATTR_SQLFNCODE 10
#define OCI_ATTR_PARAM_COUNT 18
#define OCI_ATTR_USERNAME 22
#define OCI_ATTR_PASSWORD 23
#define OCI_ATTR_STMT_TYPE 24

// Statement types (OCI_ATTR_STMT_TYPE).
#define OCI_STMT_UNKNOWN 0
#define OCI_STMT_SELECT 1
#define OCI_STMT_UPDATE 2
#define OCI_STMT_DELETE 3
#define OCI_STMT_INSERT 4
#define OCI_STMT_CREATE 5
#define OCI_STMT_DROP 6
#define OCI_STMT_ALTER 7
#define OCI_STMT_BEGIN 8
#define OCI_STMT_DECLARE 9
#define OCI_STMT_CALL 10
#define OCI_STMT_MERGE 16

// External data types of bound and defined values.
#define SQLT_CHR 1
#define SQLT_INT 3
#define SQLT_STR 5

OCI_API sword OCIEnvCreate(OCIEnv **envp, ub4 mode, void *ctxp, void *(*malocfp)(void *ctxp, size_t size),
                           void *(*ralocfp)(void *ctxp, void *memptr, size_t newsize),
                           void (*mfreefp)(void *ctxp, void *memptr), size_t xtramem_sz, void **usrmempp);

OCI_API sword OCIHandleAlloc(const void *parenth, void **hndlpp, const ub4 type, const size_t xtramem_sz,
                             void **usrmempp);

OCI_API sword OCIHandleFree(void *hndlp, const ub4 type);

OCI_API sword OCILogon(OCIEnv *envhp, OCIError *errhp, OCISvcCtx **svchp, const OraText *username, ub4 uname_len,
                       const OraText *password, ub4 passwd_len, const OraText *dbname, ub4 dbname_len);

OCI_API sword OCILogon2(OCIEnv *envhp, OCIError *errhp, OCISvcCtx **svchp, const OraText *username, ub4 uname_len,
                        const OraText *password, ub4 passwd_len, const OraText *dbname, ub4 dbname_len, ub4 mode);

OCI_API sword OCILogoff(OCISvcCtx *svchp, OCIError *errhp);

OCI_API sword OCIServerAttach(OCIServer *srvhp, OCIError *errhp, const OraText *dblink, sb4 dblink_len, ub4 mode);

OCI_API sword OCIServerDetach(OCIServer *srvhp, OCIError *errhp, ub4 mode);

OCI_API sword OCISessionBegin(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp, ub4 credt, ub4 mode);

OCI_API sword OCISessionEnd(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp, ub4 mode);

OCI_API sword OCIAttrSet(void *trgthndlp, ub4 trghndltyp, void *attributep, ub4 size, ub4 attrtype, OCIError *errhp);

OCI_API sword OCIErrorGet(void *hndlp, ub4 recordno, OraText *sqlstate, sb4 *errcodep, OraText *bufp, ub4 bufsiz,
                          ub4 type);

OCI_API sword OCIStmtPrepare(OCIStmt *stmtp, OCIError *errhp, const OraText *stmt, ub4 stmt_len, ub4 language,
                             ub4 mode);

OCI_API sword OCIStmtPrepare2(OCISvcCtx *svchp, OCIStmt **stmthp, OCIError *errhp, const OraText *stmttext,
                              ub4 stmt_len, const OraText *key, ub4 keylen, ub4 language, ub4 mode);

OCI_API sword OCIStmtRelease(OCIStmt *stmthp, OCIError *errhp, const OraText *key, ub4 keylen, ub4 mode);

OCI_API sword OCIBindByName(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp, const OraText *placeholder,
                            sb4 placeh_len, void *valuep, sb4 value_sz, ub2 dty, void *indp, ub2 *alenp, ub2 *rcodep,
                            ub4 maxarr_len, ub4 *curelep, ub4 mode);

OCI_API sword OCIBindByPos(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp, ub4 position, void *valuep, sb4 value_sz,
                           ub2 dty, void *indp, ub2 *alenp, ub2 *rcodep, ub4 maxarr_len, ub4 *curelep, ub4 mode);

OCI_API sword OCIStmtExecute(OCISvcCtx *svchp, OCIStmt *stmtp, OCIError *errhp, ub4 iters, ub4 rowoff,
                             const OCISnapshot *snap_in, OCISnapshot *snap_out, ub4 mode);

OCI_API sword OCIDefineByPos(OCIStmt *stmtp, OCIDefine **defnp, OCIError *errhp, ub4 position, void *valuep,
                             sb4 value_sz, ub2 dty, void *indp, ub2 *rlenp, ub2 *rcodep, ub4 mode);

OCI_API sword OCIStmtFetch(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation, ub4 mode);

OCI_API sword OCIStmtFetch2(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation, sb4 scrollOffset, ub4 mode);

OCI_API sword OCIAttrGet(const void *trgthndlp, ub4 trghndltyp, void *attributep, ub4 *sizep, ub4 attrtype,
                         OCIError *errhp);

OCI_API sword OCITransCommit(OCISvcCtx *svchp, OCIError *errhp, ub4 flags);

OCI_API sword OCITransRollback(OCISvcCtx *svchp, OCIError *errhp, ub4 flags);

#ifdef __cplusplus
}
#endif

#endif
