#pragma once
// Native message, confirmation and file dialogs, run modally on the GTK main thread.
#include <gtk/gtk.h>

#include "shell/invoke.hpp"

namespace skerryclient_lib::shell::gtk {

class GtkDialogs final : public Dialogs {
public:
    // The dialogs are placed over this window when it is set.
    void set_parent(GtkWindow* parent) { parent_ = parent; }
    void message(const std::string& title, const std::string& text) override;
    bool confirm(const std::string& title, const std::string& text) override;
    std::optional<std::string> pick_folder(const std::string& title) override;
    std::optional<std::string> pick_file(const std::string& title, const std::vector<FileFilter>& filters) override;

private:
    GtkWindow* parent_ = nullptr;
};

}  // namespace skerryclient_lib::shell::gtk
