/*
 * Shows GTK message boxes and file choosers and hands the user's choice back as a plain return
 * value. The public methods differ only in the arguments they pass to two helpers, which build,
 * run and destroy a dialog inside run_on_main. That call waits for the work to finish, so the
 * helpers can capture their locals by reference and a caller on another thread blocks until the
 * dialog is answered.
 */
#include "shell/gtk/gtk_dialogs.hpp"

#include "shell/gtk/gtk_main_thread.hpp"

namespace skerryclient_lib::shell::gtk {

namespace {

int run_message(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const std::string& title,
                const std::string& text) {
    int response = GTK_RESPONSE_NONE;
    run_on_main([&] {
        // The text is passed as an argument to "%s", so a percent sign in it is not read as a
        // format.
        GtkWidget* d = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(d), title.c_str());
        response = gtk_dialog_run(GTK_DIALOG(d));
        gtk_widget_destroy(d);
    });
    return response;
}

std::optional<std::string> run_chooser(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
                                       const std::vector<FileFilter>& filters) {
    std::optional<std::string> out;
    run_on_main([&] {
        GtkWidget* d = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                   "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        for (const auto& f : filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            // An extension is given without its dot: "json" becomes the pattern "*.json".
            for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), filter);
        }
        if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
            // The path is null when the choice has no local file name, and out then stays empty as
            // it does on cancel. GTK allocates the string, so it is freed here.
            if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                out = path;
                g_free(path);
            }
        }
        gtk_widget_destroy(d);
    });
    return out;
}

}  // namespace

void GtkDialogs::message(const std::string& title, const std::string& text) {
    run_message(parent_, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, title, text);
}

bool GtkDialogs::confirm(const std::string& title, const std::string& text) {
    // Closing the dialog by other means gives a different response and counts as a no.
    return run_message(parent_, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, title, text) == GTK_RESPONSE_OK;
}

std::optional<std::string> GtkDialogs::pick_folder(const std::string& title) {
    return run_chooser(parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, {});
}

std::optional<std::string> GtkDialogs::pick_file(const std::string& title, const std::vector<FileFilter>& filters) {
    return run_chooser(parent_, GTK_FILE_CHOOSER_ACTION_OPEN, title, filters);
}

}  // namespace skerryclient_lib::shell::gtk
