// The floor any WebKitGTK launcher pays: a window with a web view that loads a one-line page
// whose script sends one message, answered at once. The benchmark's probe reports that answer,
// exactly as it does for the launcher.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

gboolean on_message(WebKitUserContentManager*, WebKitJavascriptResult*, WebKitScriptMessageReply* reply, gpointer) {
    JSCContext* context = jsc_context_new();
    JSCValue* value = jsc_value_new_string(context, "ok");
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    g_object_unref(context);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::invoke", G_CALLBACK(on_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke", nullptr);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<script>window.webkit.messageHandlers.invoke.postMessage('x')</script>", "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
