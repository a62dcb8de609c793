/* Caja's menu provider: its file objects in, its menu items out. */
#include <libcaja-extension/caja-file-info.h>
#include <libcaja-extension/caja-menu-provider.h>

#include "shell/extensions/MenuCore.h"

typedef struct {
    GObject parent;
} QrvnCajaMenu;
typedef GObjectClass QrvnCajaMenuClass;

/* The type, and an address inside this module. */
static GType types[1];

static void menu_provider_init(CajaMenuProviderIface* iface);
/* Registers the type into Caja's module when it is loaded and attaches the menu provider
   interface; the macro requires the empty init, class_init and class_finalize. */
G_DEFINE_DYNAMIC_TYPE_EXTENDED(QrvnCajaMenu, qrvn_caja_menu, G_TYPE_OBJECT, 0,
                               G_IMPLEMENT_INTERFACE_DYNAMIC(CAJA_TYPE_MENU_PROVIDER,
                                                             menu_provider_init))

static void qrvn_caja_menu_init(QrvnCajaMenu* self) {
    (void)self;
}
static void qrvn_caja_menu_class_init(QrvnCajaMenuClass* klass) {
    (void)klass;
}
static void qrvn_caja_menu_class_finalize(QrvnCajaMenuClass* klass) {
    (void)klass;
}

/* The item keeps the vector, so it is freed only with the item. */
static void activate(CajaMenuItem* item, gpointer data) {
    (void)data;
    qrvn_start(g_object_get_data(G_OBJECT(item), QRVN_ARGV_KEY));
}

static void make_item(QrvnVerb verb, char** argv, gpointer data) {
    CajaMenuItem* item = caja_menu_item_new(qrvn_verbs[verb].id, qrvn_verbs[verb].key,
                                            qrvn_verbs[verb].tip, "org.quorvane.Quorvane");
    /* The item owns argv from here: g_strfreev frees it when the item is destroyed. */
    g_object_set_data_full(G_OBJECT(item), QRVN_ARGV_KEY, argv, (GDestroyNotify)g_strfreev);
    g_signal_connect(item, "activate", G_CALLBACK(activate), NULL);
    /* data is get_file_items' list, appended to in menu order. */
    GList** items = data;
    *items = g_list_append(*items, item);
}

static GList* get_file_items(CajaMenuProvider* provider, GtkWidget* window, GList* files) {
    (void)provider;
    (void)window;
    const guint n = g_list_length(files);
    QrvnItem* selected = g_new0(QrvnItem, n);
    guint i = 0;
    for (GList* l = files; l; l = l->next, ++i) {
        CajaFileInfo* file = l->data;
        GFile* location = caja_file_info_get_location(file);
        /* A location with no local path gives NULL, which makes qrvn_offer offer nothing for the
           whole selection. */
        selected[i].path = location ? g_file_get_path(location) : NULL;
        g_clear_object(&location);
        selected[i].is_folder = caja_file_info_is_directory(file);
        selected[i].is_ours = caja_file_info_is_mime_type(file, QRVN_MIME_TYPE);
    }
    GList* items = NULL;
    /* types lies in this module, so its address lets dladdr find the module file; the paths are
       freed afterwards because the argument vectors hold copies. */
    qrvn_offer(selected, n, types, make_item, &items);
    for (i = 0; i < n; ++i) g_free((char*)selected[i].path);
    g_free(selected);
    return items;
}

static void menu_provider_init(CajaMenuProviderIface* iface) {
    iface->get_file_items = get_file_items;
}

G_MODULE_EXPORT void caja_module_initialize(GTypeModule* module) {
    qrvn_caja_menu_register_type(module);
    /* Filled after registration; caja_module_list_types hands this one-entry array to Caja. */
    types[0] = qrvn_caja_menu_get_type();
}

G_MODULE_EXPORT void caja_module_shutdown(void) {}

G_MODULE_EXPORT void caja_module_list_types(const GType** list, int* n) {
    *list = types;
    *n = 1;
}
