// Putting sign-off values into the files of drawing, Word and Excel
// datasets: the sign data file and one stamping worker per kind.
#ifndef SIGNOFF_SIGN_STAMPING_H
#define SIGNOFF_SIGN_STAMPING_H

#include <string>

#include <tc/tc.h>

// Writes `content` to TEMP/ITEM-Y-M-D-h-m-s.dat; 0 and the path, or -1.
int write_sign_data_file(const std::string &content, const char *item_id, std::string &path);

// Each exports the dataset's file, runs the kind's stamping program on it
// with the sign data file, and puts the result into the dataset in place of
// the old file. ITK_ok also when there is nothing to stamp.
int stamp_drawing_dataset(tag_t dataset, const char *data_file);
int stamp_word_dataset(tag_t dataset, const char *data_file, const char *extension);
int stamp_excel_dataset(tag_t dataset, const char *data_file, const char *extension);

#endif
