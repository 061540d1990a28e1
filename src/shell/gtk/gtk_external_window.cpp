#include "shell/gtk/gtk_external_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "config/endpoints.hpp"
#include "shell/gtk/gtk_main_thread.hpp"

namespace skerryclient_lib::shell::gtk {

namespace {

class GtkExternalWindows;

struct OpenWindow {
    GtkExternalWindows* owner = nullptr;
    GtkWidget* window = nullptr;
    ExternalPageWindow spec;
};

class GtkExternalWindows final : public ExternalWindows {
public:
    Result<void> open(ExternalPageWindow spec) override {
        Result<void> outcome;
        run_on_main([&] { outcome = open_on_main(std::move(spec)); });
        return outcome;
    }

    void close(const std::string& label) override {
        run_on_main([&] { close_on_main(label); });
    }

private:
    Result<void> open_on_main(ExternalPageWindow spec) {
        close_on_main(spec.label);
        // One ephemeral context for the run: nothing reaches the disk, and WebKit's helper
        // processes are not torn down under a closing window.
        if (!context_) context_ = webkit_web_context_new_ephemeral();
        if (!context_) return fail("Could not create the sign-in window's web context");
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);

        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        if (!window) return fail("Could not create the sign-in window");
        gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

        const std::string label = spec.label;
        const std::string url = spec.url;
        auto record = std::make_unique<OpenWindow>(OpenWindow{this, window, std::move(spec)});
        OpenWindow* raw = record.get();
        windows_[label] = std::move(record);
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
        g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
        g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), raw);
        g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);
        gtk_widget_show_all(window);
        webkit_web_view_load_uri(view, url.c_str());
        return {};
    }

    void close_on_main(const std::string& label) {
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        // The record (and with it the handlers) goes now; the widget a moment later, once WebKit
        // has finished the navigation it is in the middle of.
        GtkWidget* window = it->second->window;
        g_signal_handlers_disconnect_by_data(window, it->second.get());
        if (GtkWidget* view = gtk_bin_get_child(GTK_BIN(window))) {
            g_signal_handlers_disconnect_by_data(view, it->second.get());
            webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view));
        }
        windows_.erase(it);
        gtk_widget_hide(window);
        g_idle_add(
            [](gpointer w) -> gboolean {
                gtk_widget_destroy(GTK_WIDGET(w));
                return G_SOURCE_REMOVE;
            },
            window);
    }

    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* open = static_cast<OpenWindow*>(data);
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string target = uri ? uri : "";
        const bool allowed = open->spec.on_navigation && open->spec.on_navigation(target);
        // A page that asks for a new window gets the address in this one, still through the filter.
        if (allowed && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            webkit_web_view_load_uri(view, target.c_str());
        } else if (allowed) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }

    // Only the CA that SKERRYCLIENT_CA_FILE names (tests and private mirrors) is trusted on top of
    // the system's: a certificate it did not issue still fails.
    static gboolean on_tls_errors(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                                  GTlsCertificateFlags, gpointer) {
        const std::string ca = endpoints::ca_file();
        if (ca.empty() || !certificate) return FALSE;
        GError* error = nullptr;
        GTlsCertificate* anchor = g_tls_certificate_new_from_file(ca.c_str(), &error);
        if (!anchor) {
            g_clear_error(&error);
            return FALSE;
        }
        const GTlsCertificateFlags flags = g_tls_certificate_verify(certificate, nullptr, anchor);
        g_object_unref(anchor);
        if (flags != 0) return FALSE;
        GUri* parsed = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
        if (!parsed) return FALSE;
        const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
        g_uri_unref(parsed);
        webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate, host.c_str());
        // Loaded again on the next turn of the loop, unless the window has gone meanwhile.
        struct Retry {
            gpointer view;  // a weak pointer: cleared when the view goes
            std::string uri;
        };
        auto* retry = new Retry{view, failing_uri};
        g_object_add_weak_pointer(G_OBJECT(view), &retry->view);
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                auto* r = static_cast<Retry*>(data);
                if (r->view && !gtk_widget_in_destruction(GTK_WIDGET(r->view)))
                    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(r->view), r->uri.c_str());
                return G_SOURCE_REMOVE;
            },
            retry,
            [](gpointer data) {
                auto* r = static_cast<Retry*>(data);
                if (r->view) g_object_remove_weak_pointer(G_OBJECT(r->view), &r->view);
                delete r;
            });
        return TRUE;
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* open = static_cast<OpenWindow*>(data);
        if (open->spec.on_user_close) open->spec.on_user_close();
        return FALSE;  // let it close
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* open = static_cast<OpenWindow*>(data);
        auto& windows = open->owner->windows_;
        for (auto it = windows.begin(); it != windows.end(); ++it)
            if (it->second.get() == open) {
                // Dropping the record drops the handlers, and with them the waiting side's senders.
                windows.erase(it);
                return;
            }
    }

    std::map<std::string, std::unique_ptr<OpenWindow>> windows_;  // touched on the main thread only
    WebKitWebContext* context_ = nullptr;                          // kept for the process's life
};

}  // namespace

std::shared_ptr<ExternalWindows> make_external_windows() {
    // One per process: the windows share one web context, which lives as long as the process.
    static const auto windows = std::make_shared<GtkExternalWindows>();
    return windows;
}

}  // namespace skerryclient_lib::shell::gtk
