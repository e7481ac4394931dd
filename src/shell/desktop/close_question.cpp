#include "shell/desktop/close_question.h"

#include <memory>
#include <utility>

#include "shell/desktop/probe_pictures.h"
#include "shell/test_probe.h"

namespace tabulon::shell::desktop {
namespace {

constexpr gint kDiscardResponse = 1;  // GTK's own responses are negative

CloseAnswer answer_of(gint response) {
  if (response == GTK_RESPONSE_ACCEPT) return CloseAnswer::Save;
  if (response == kDiscardResponse) return CloseAnswer::Discard;
  return CloseAnswer::GoBack;  // "Go Back", Escape, or the dialog closed by the window manager
}

// Shows `dialog` over `owner` and calls `on_response` with the first response, after the dialog
// has gone. The callback is released with the dialog, answered or not.
void show_answered_once(GtkWidget* dialog, GtkWindow* owner, std::function<void(gint)> on_response) {
  using Callback = std::function<void(gint)>;
  if (owner != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), owner);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
        // Taken before the dialog goes, which releases the data.
        Callback callback = std::move(*static_cast<Callback*>(data));
        gtk_widget_destroy(GTK_WIDGET(self));
        if (callback) callback(response);
      }),
      new Callback(std::move(on_response)), +[](gpointer data, GClosure*) { delete static_cast<Callback*>(data); },
      GConnectFlags(0));
  gtk_widget_show_all(dialog);
}

}  // namespace

void ask_before_closing(GtkWindow* owner, std::size_t unsaved, std::function<void(CloseAnswer)> answered) {
  GtkWidget* dialog = gtk_message_dialog_new(owner, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", kCloseQuestion);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", unsaved_measurements_text(unsaved).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), kCloseQuestionTitle);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Go Back", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Discard", kDiscardResponse);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Save to CSV", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  if (probe::enabled()) record_dialog_for_probe(dialog, owner, "close-question");
  show_answered_once(dialog, owner, [answered = std::move(answered)](gint response) { answered(answer_of(response)); });
}

void report_save_failure(GtkWindow* owner, const std::string& error) {
  GtkWidget* dialog = gtk_message_dialog_new(owner, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", "Error recording CSV");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", error.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Error recording CSV");
  show_answered_once(dialog, owner, nullptr);
}

}  // namespace tabulon::shell::desktop
