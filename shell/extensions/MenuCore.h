#pragma once
/* What the file managers' native extensions share: which verbs a selection is offered,
 * read from the same key store the program writes, and the argument vector that each
 * verb starts. The glue of each file manager only converts its file objects and items. */
#include <glib.h>

G_BEGIN_DECLS

typedef enum { QRVN_ENCRYPT, QRVN_DECRYPT, QRVN_SHOW_NAMES, QRVN_VERB_COUNT } QrvnVerb;

typedef struct {
    const char* key; /* the verb key in the store, and the menu text */
    const char* id;  /* the menu item's name, unique in the file manager */
    const char* tip;
    const char* option; /* the program's switch */
} QrvnVerbInfo;

/* In menu order. */
extern const QrvnVerbInfo qrvn_verbs[QRVN_VERB_COUNT];

/* One selected item: a local path (NULL when the item is not a local file), whether it is
 * a folder, and whether its type is the encrypted files'. */
typedef struct {
    const char* path;
    gboolean is_folder;
    gboolean is_ours;
} QrvnItem;

#define QRVN_MIME_TYPE "application/x-quorvane"
/* The data key under which each menu item carries the argument vector it starts. */
#define QRVN_ARGV_KEY "qrvn-argv"

/* $XDG_CONFIG_HOME/quorvane/keys, else ~/.config/quorvane/keys; free with g_free. */
char* qrvn_store_path(void);
/* A bit (1 << verb) for each verb whose command the store holds: the integration is
 * ticked, and SHOW NAMES is asked for. 0 when the store is missing or unreadable. */
guint qrvn_installed_verbs(const char* store_path);
/* A bit for each verb that applies to every item: ENCRYPT to folders and files that are
 * not ours, the others to folders and ours. 0 for an empty selection or one that holds an
 * item without a local path. */
guint qrvn_applicable_verbs(const QrvnItem* items, gsize n);
/* The program installed beside the module at module_path, with the verb's switch and the
 * paths as separate arguments; free with g_strfreev. */
char** qrvn_build_argv(const char* module_path, QrvnVerb verb, const QrvnItem* items, gsize n);
/* Calls make for each verb offered to the items, in menu order, with the argument vector
 * it starts (the callee owns it): the verbs that apply, where the store has them. */
typedef void (*QrvnMakeItem)(QrvnVerb verb, char** argv, gpointer data);
void qrvn_offer(const QrvnItem* items, gsize n, gconstpointer module_address, QrvnMakeItem make,
                gpointer data);
/* Starts argv without a shell; false (said on standard error) when it could not. */
gboolean qrvn_start(char** argv);
/* The file the function at address was loaded from; free with g_free. */
char* qrvn_module_path(gconstpointer address);

G_END_DECLS
