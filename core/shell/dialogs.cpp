// The dialog facility: message boxes on GtkMessageDialog and the folder and
// file picker on GtkFileChooserNative, each modal to the calling window and
// answered when the user chooses. The page's alert and confirm use the same
// message box.
#include <fmt/format.h>

#include "core/shell/facilities.hpp"

namespace bw {

namespace {

// A missing key and a value of another type both give the fallback; an empty string that was sent
// is kept.
std::string text_or(const CommandArgs& args, std::string_view key, const std::string& fallback = {}) {
  const Json* value = args.value(key);
  return value && value->is_string() ? value->get<std::string>() : fallback;
}

// Only a JSON boolean counts: the string "true" or the number 1 gives the fallback.
bool bool_or(const CommandArgs& args, std::string_view key, bool fallback = false) {
  const Json* value = args.value(key);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

// Order matters in a list of these: show_message takes the first as the default button and as the
// answer for a box closed without one.
struct Choice {
  int response;
  std::string label;   // button text
  std::string answer;  // what the page receives
};

// The buttons of a message box: a named set, or custom labels.
std::vector<Choice> buttons_for(const CommandArgs& args) {
  const Json buttons = args.value("buttons") ? *args.value("buttons") : Json("Ok");
  if (buttons.is_object()) {
    std::vector<Choice> choices;
    // Custom buttons count up from 1, while GTK's predefined responses are negative, so closing
    // the box can't be mistaken for one of them.
    int response = 1;
    // The order is fixed here, whatever order the page wrote, so that a cancel or no label comes
    // before ok and yes. For {"ok": "Delete", "cancel": "Keep"}, Keep gets response 1 and is the
    // dismissing choice, Delete gets 2.
    for (const char* key : {"cancel", "no", "ok", "yes"}) {
      if (buttons.contains(key) && buttons[key].is_string()) {
        std::string label = buttons[key].get<std::string>();
        // With custom labels the page receives the label itself as the answer, not the key.
        choices.push_back({response++, label, label});
      }
    }
    // An object without a usable label falls through to the single OK button, as does an unknown
    // set name, so the list is never empty.
    if (!choices.empty()) return choices;
  }
  std::string set = buttons.is_string() ? buttons.get<std::string>() : "Ok";
  // The underscore marks the keyboard mnemonic and is not part of the answer.
  if (set == "OkCancel") return {{GTK_RESPONSE_CANCEL, "_Cancel", "Cancel"}, {GTK_RESPONSE_OK, "_OK", "Ok"}};
  if (set == "YesNo") return {{GTK_RESPONSE_NO, "_No", "No"}, {GTK_RESPONSE_YES, "_Yes", "Yes"}};
  if (set == "YesNoCancel")
    return {
        {GTK_RESPONSE_CANCEL, "_Cancel", "Cancel"}, {GTK_RESPONSE_NO, "_No", "No"}, {GTK_RESPONSE_YES, "_Yes", "Yes"}};
  return {{GTK_RESPONSE_OK, "_OK", "Ok"}};
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// Shows a modal message box; `done` gets the chosen answer, or the answer of
// the dismissing choice when the box is closed without a button. Enter takes
// the dismissing choice too: a Yes may destroy something, a No never does.
void show_message(GtkWindow* parent, const std::string& title, const std::string& text, GtkMessageType type,
                  std::vector<Choice> choices, std::function<void(const std::string&)> done) {
  // The text goes in through "%s", so a percent sign in it is shown and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Brimwater" : title.c_str());
  for (const auto& choice : choices) gtk_dialog_add_button(GTK_DIALOG(dialog), choice.label.c_str(), choice.response);
  // Needs at least one choice, as front() is undefined on an empty vector.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), choices.front().response);
  struct State {
    std::vector<Choice> choices;
    std::function<void(const std::string&)> done;
    GtkWindow* parent;
  };
  // The response comes after this function has returned, so the state lives on the heap; the
  // closure's destroy notifier deletes it.
  auto* state = new State{std::move(choices), std::move(done), parent};
  // Paired with question_answered in the response handler, for the same parent.
  question_shown(parent);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
        auto* state = static_cast<State*>(data);
        // Closing the box counts as its first (dismissing) choice.
        std::string answer = state->choices.front().answer;
        // A response that matches no button keeps the first answer: closing a YesNo box sends
        // GTK_RESPONSE_DELETE_EVENT, which leaves "No".
        for (const auto& choice : state->choices)
          if (choice.response == response) answer = choice.answer;
        // What is still needed is taken out of the state before the box is destroyed, because that
        // drops the handler owning the state. The callback runs last, when the box is gone and the
        // question is marked as answered.
        auto done = std::move(state->done);
        state->done = nullptr;
        GtkWindow* parent = state->parent;
        gtk_window_destroy(GTK_WINDOW(self));
        question_answered(parent);
        if (done) done(answer);
      }),
      state, [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

// Malformed entries and extensions are skipped one by one, so a bad one doesn't cost the others.
// Suffixes are given without the dot and match in any case: "png" also accepts a.PNG.
void add_filters(GtkFileChooser* chooser, const CommandArgs& args) {
  const Json* filters = args.value("filters");
  if (!filters || !filters->is_array()) return;
  for (const auto& entry : *filters) {
    if (!entry.is_object()) continue;
    g_autoptr(GtkFileFilter) filter = gtk_file_filter_new();
    std::string name = entry.contains("name") && entry["name"].is_string() ? entry["name"].get<std::string>() : "Files";
    gtk_file_filter_set_name(filter, name.c_str());
    if (entry.contains("extensions") && entry["extensions"].is_array())
      for (const auto& ext : entry["extensions"])
        if (ext.is_string()) gtk_file_filter_add_suffix(filter, ext.get<std::string>().c_str());
    // The chooser takes its own reference; the one made here is dropped at the end of each round.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// A folder is opened as it is. For a save, /tmp/out/a.txt opens /tmp/out and proposes the name
// a.txt, and the file need not exist yet. When opening, a path that is no folder is ignored.
void set_default_path(GtkFileChooser* chooser, const std::string& path, bool save) {
  if (path.empty()) return;
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY) {
    gtk_file_chooser_set_current_folder(chooser, file, nullptr);
  } else if (save) {
    if (g_autoptr(GFile) parent = g_file_get_parent(file))
      gtk_file_chooser_set_current_folder(chooser, parent, nullptr);
    g_autofree char* name = g_file_get_basename(file);
    gtk_file_chooser_set_current_name(chooser, name);
  }
}

// A file without a local path gives null, which also appears as such inside a list of several.
Json path_of(GFile* file) {
  g_autofree char* path = g_file_get_path(file);
  return path ? Json(std::string(path)) : Json(nullptr);
}

void show_picker(PageWindow& caller, bool save, const CommandArgs& args, const Responder& respond) {
  bool directory = bool_or(args, "directory");
  bool multiple = bool_or(args, "multiple");
  GtkFileChooserAction action =
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  std::string title = text_or(args, "title", save ? "Save" : (directory ? "Choose a folder" : "Open"));
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), caller.window, action, save ? "_Save" : "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  if (!save) gtk_file_chooser_set_select_multiple(chooser, multiple);
  add_filters(chooser, args);
  set_default_path(chooser, text_or(args, "defaultPath"), save);

  struct State {
    Responder respond;
    bool multiple;
  };
  // Must agree with the select-multiple setting above, since it decides the answer's shape: a list
  // or a single path.
  auto* state = new State{respond, multiple && !save};
  g_signal_connect_data(
      native, "response", G_CALLBACK(+[](GtkNativeDialog* self, int response, gpointer data) {
        auto* state = static_cast<State*>(data);
        // Stays null when the picker is cancelled or closed, so the page can tell that from a
        // choice.
        Json answer = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
          GtkFileChooser* chooser = GTK_FILE_CHOOSER(self);
          // A multiple picker answers with a list even when one file was chosen.
          if (state->multiple) {
            answer = Json::array();
            g_autoptr(GListModel) files = gtk_file_chooser_get_files(chooser);
            for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
              // The list model hands out a new reference for each item, which the autoptr
              // releases.
              g_autoptr(GFile) file = G_FILE(g_list_model_get_item(files, i));
              answer.push_back(path_of(file));
            }
          } else if (g_autoptr(GFile) file = gtk_file_chooser_get_file(chooser)) {
            answer = path_of(file);
          }
        }
        auto respond = std::move(state->respond);
        state->respond = nullptr;
        gtk_native_dialog_destroy(self);
        // A native dialog is not a widget that GTK keeps alive: the reference from its creation is
        // held until the response and dropped here.
        g_object_unref(self);
        if (respond) answer_ok(respond, answer);
      }),
      state, [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

void dialog_message(PageWindow& caller, const CommandArgs& args, const Responder& respond) {
  auto message = args.text("message");
  // Only `message` is required; without it the page gets the error at once and no box is shown.
  if (!message) return answer_error(respond, message.error());
  show_message(caller.window, text_or(args, "title"), *message, message_type(text_or(args, "kind")), buttons_for(args),
               [respond](const std::string& answer) { answer_ok(respond, answer); });
}

void dialog_open(PageWindow& caller, const CommandArgs& args, const Responder& respond) {
  show_picker(caller, false, args, respond);
}

// Returning TRUE tells WebKit that the dialog is handled here, so it shows none of its own.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  PageWindow* page = window_of_view(view);
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (!page || type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    webkit_script_dialog_close(dialog);  // prompt answers null
    return TRUE;
  }
  bool question = type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  // No comes first, so closing the box or pressing Enter declines; for a before-unload question
  // the page then stays.
  std::vector<Choice> choices =
      question ? std::vector<Choice>{{GTK_RESPONSE_NO, "_No", "No"}, {GTK_RESPONSE_YES, "_Yes", "Yes"}}
               : std::vector<Choice>{{GTK_RESPONSE_OK, "_OK", "Ok"}};
  // Keeps the dialog past this handler's return, which is what lets the answer come later; the
  // callback drops the reference.
  webkit_script_dialog_ref(dialog);
  show_message(page->window, "Brimwater", webkit_script_dialog_get_message(dialog),
               question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, std::move(choices),
               [dialog, question](const std::string& answer) {
                 // The result has to be set before the close, which lets the waiting script go on.
                 // An alert has no result to set.
                 if (question) webkit_script_dialog_confirm_set_confirmed(dialog, answer == "Yes");
                 webkit_script_dialog_close(dialog);
                 webkit_script_dialog_unref(dialog);
               });
  return TRUE;
}

}  // namespace bw
