// sa/imanfile.h: files kept in the server's volumes.
#ifndef SA_IMANFILE_H
#define SA_IMANFILE_H

#include <ss/ss_const.h>
#include <tc/tc.h>

TC_C_BEGIN

typedef struct IMF_file_s *IMF_file_t;

TC_API int IMF_ask_file_pathname(tag_t file, int machine_type, char pathname[SS_MAXPATHLEN + 1]);
TC_API int IMF_ask_original_file_name(tag_t file, char original_name[IMF_filename_size_c + 1]);
TC_API int IMF_set_original_file_name(tag_t file, const char *original_name);
// Copies the file out of the volume; a file already at `path` is not overwritten.
TC_API int IMF_export_file(tag_t file, const char *path);
// A new file object, locked, holding a copy of `path` under `new_file_name`.
TC_API int IMF_import_file(const char *path, const char *new_file_name, int file_type, tag_t *new_file,
                           IMF_file_t *file_descriptor);
TC_API int IMF_close_file(IMF_file_t file_descriptor);

TC_C_END

#endif
