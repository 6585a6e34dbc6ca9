/* Voice prompt lists: the bytes the module's set-running-mode command carries to
 * make the module speak. */
#ifndef FINGERIO_VOICE_PROMPT_H
#define FINGERIO_VOICE_PROMPT_H

#include "fingerio/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Situation codes of makeSpeakList. */
enum speakerMode {
    SPEAK_GETFP_POS = 1,       /* ask for a placement of a finger */
    SPEAK_GETFP_AGAIN = 2,     /* placement accepted, ask for the same finger again */
    SPEAK_GETFP_FINISH = 3,    /* enrolment finished */
    SPEAK_GETFP_TWOPOS = 4,    /* ask for one of two fingers */
    SPEAK_GETFP_FAIL = 5,      /* capture or enrolment failed */
    SPEAK_MATCH_BEGAIN = 6,    /* begin of a match (no clip) */
    SPEAK_MATCH_SUCCESE = 7,   /* match succeeded */
    SPEAK_MATCH_FAIL = 8,      /* match failed */
    SPEAK_GETFP_AGAIN_POS = 9, /* the same finger again, without the lead-in clip */
    SPEAK_MATCH_TIMEOUT = 10,  /* match timed out */
    SPEAK_GETFP_TIMEOUT = 11,  /* capture timed out */
    SPEAK_MATCH_FAIL2 = 12,    /* match failed */
    SPEAK_GETFP_FAIL2 = 13     /* capture failed */
};

/* The speaker list 0xF1, clip codes, 0xF3, byte sum, as a zero-terminated text (a sum
 * of 0 ends the text at 0xF3). finPos and finPos2 are finger codes; only 11..20 name a
 * finger. The text lives in a buffer of the calling thread until its next call. */
FINGERIO_API const char *makeSpeakList(int mode, int finPos, int finPos2);

/* Sum of the text's bytes up to its terminating zero, modulo 256; 0 for null. */
FINGERIO_API unsigned char SpeakCheckSum(const char *text);

#ifdef __cplusplus
}
#endif

#endif
