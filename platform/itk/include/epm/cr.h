// epm/cr.h: the decisions that reviewers record on their sign-offs.
#ifndef EPM_CR_H
#define EPM_CR_H

#include <tc/tc.h>

#define CR_comment_size_c 240

// The decision values are the letters the platform stores for them.
typedef enum CR_signoff_decision_e {
    CR_no_decision = 0,
    CR_reject_decision = 78,
    CR_approve_decision = 89
} CR_signoff_decision_t;

TC_C_BEGIN

// An undecided sign-off answers CR_no_decision and the null date.
TC_API int CR_ask_signoff_decision(tag_t signoff, CR_signoff_decision_t *decision, char comments[CR_comment_size_c + 1],
                                   date_t *decision_date);

TC_C_END

#endif
