// The program's windows for screen readers and other assistive technologies,
// through ATK and its AT-SPI bridge, as toolkits without an accessibility
// layer of their own do it: the application (its title), each shown window
// (the main window a frame, a message window or an error box an alert named
// by its kind, as GTK's message dialogs are), and in them the push buttons
// (with a "click" action), the texts (read whole, by word or by character)
// and the pictures that say something (the error icon); in FLTK's own file
// chooser also its name field (editable text), its file list and lines, its
// check boxes and its filter choice.
//
// The tree follows FLTK's own state: after each pass of the event loop the
// shown windows, the active window and the focused widget are compared with
// what was last announced, and the changes are sent as ATK signals, which
// the bridge turns into AT-SPI events. Every key that the windows receive is
// first handed to the bridge, which passes it to the screen reader and
// tells whether the reader took it for itself.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/layer/forms.h"
#include "platform/widgets/atk/accessibility_atk.h"
#include "platform/widgets/atk/atk_library.h"
#include "platform/widgets/atk/glib_loop_fltk.h"

namespace atk_backend {
namespace {

// Beside the main window's: the error icon, and the widgets of FLTK's own
// file chooser (its name field, file list and its lines, check boxes,
// filter choice).
enum class Kind {
    Application,
    Window,
    Button,
    Label,
    Icon,
    Text,
    CheckBox,
    List,
    ListItem,
    Choice
};

struct Node;

// The GObject behind a node: an AtkObject that knows its node, or null
// once the widget is gone (the object is then defunct).
struct Instance {
    AtkObject parent;
    Node* node;
};

struct InstanceClass {
    AtkObjectClass parent;
};

// One accessible object: the application, a window or a widget in one.
struct Node {
    Node(Kind kind, Fl_Widget* widget) : kind(kind), widget(widget) {
        if (widget) Fl::watch_widget_pointer(this->widget);
    }
    ~Node() {
        if (widget) Fl::release_widget_pointer(widget);
        if (atk) {
            reinterpret_cast<Instance*>(atk)->node = nullptr;
            Atk().g_object_unref(atk);
        }
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Kind kind;
    Fl_Widget* widget;  // null once FLTK has deleted it
    AtkObject* atk = nullptr;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    bool sensitive = true;  // as last announced
    std::u32string text;    // a label's characters, for reading by part
    // As last announced: a field's or a choice's text, a check box's
    // state, a list's selected line (0: none). A list line's number and
    // text.
    std::string value;
    bool checked = false;
    int selected = 0;
    int line = 0;
};

Node* NodeOf(void* object) {
    return reinterpret_cast<Instance*>(object)->node;
}

// A widget whose window is behind a modal one takes no input.
bool Blocked(Fl_Widget* widget) {
    Fl_Window* modal = Fl::modal();
    return modal && modal != widget->top_window();
}

Fl_Window* TopWindow(Fl_Widget* widget) {
    return widget->as_window() && !widget->parent() ? widget->as_window() : widget->top_window();
}

bool Sensitive(Fl_Widget* widget) {
    return widget->active_r() && !Blocked(widget);
}

bool Showing(Fl_Widget* widget) {
    Fl_Window* top = TopWindow(widget);
    return top && top->shown() && widget->visible_r();
}

// ---- AtkObject ----

gint NChildren(AtkObject* object) {
    Node* node = NodeOf(object);
    return node ? static_cast<gint>(node->children.size()) : 0;
}

AtkObject* RefChild(AtkObject* object, gint index) {
    Node* node = NodeOf(object);
    if (!node || index < 0 || index >= static_cast<gint>(node->children.size())) return nullptr;
    // g_object_ref is also a macro: the parentheses call the pointer.
    return static_cast<AtkObject*>((Atk().g_object_ref)(node->children[index]->atk));
}

gint IndexInParent(AtkObject* object) {
    Node* node = NodeOf(object);
    if (!node || !node->parent) return -1;
    const auto& siblings = node->parent->children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == node) return static_cast<gint>(i);
    return -1;
}

AtkStateSet* RefStateSet(AtkObject* object) {
    const Library& atk = Atk();
    AtkStateSet* states = atk.atk_state_set_new();
    Node* node = NodeOf(object);
    if (node && node->kind == Kind::Application) return states;
    Fl_Widget* widget = node ? node->widget : nullptr;
    if (!widget) {
        atk.atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    const auto add = [&](AtkStateType state) { atk.atk_state_set_add_state(states, state); };
    if (widget->visible()) add(ATK_STATE_VISIBLE);
    if (Showing(widget)) add(ATK_STATE_SHOWING);
    if (Sensitive(widget)) {
        add(ATK_STATE_ENABLED);
        add(ATK_STATE_SENSITIVE);
    }
    Fl_Widget* focus = Fl::focus();
    switch (node->kind) {
        case Kind::Window:
            if (focus && focus->top_window() == widget) add(ATK_STATE_ACTIVE);
            if (static_cast<Fl_Window*>(widget)->modal())
                add(ATK_STATE_MODAL);
            else
                add(ATK_STATE_RESIZABLE);
            break;
        case Kind::Button:
            if (widget->visible_focus()) add(ATK_STATE_FOCUSABLE);
            if (focus == widget) add(ATK_STATE_FOCUSED);
            break;
        case Kind::Label:
            add(ATK_STATE_MULTI_LINE);
            break;
        case Kind::Text:
        case Kind::CheckBox:
        case Kind::List:
        case Kind::Choice:
            if (widget->visible_focus()) add(ATK_STATE_FOCUSABLE);
            if (focus == widget) add(ATK_STATE_FOCUSED);
            if (node->kind == Kind::Text) {
                add(ATK_STATE_SINGLE_LINE);
                if (!(static_cast<Fl_Input_*>(widget)->readonly())) add(ATK_STATE_EDITABLE);
            }
            if (node->kind == Kind::CheckBox && static_cast<Fl_Button*>(widget)->value())
                add(ATK_STATE_CHECKED);
            if (node->kind == Kind::List) add(ATK_STATE_MANAGES_DESCENDANTS);
            break;
        case Kind::ListItem: {
            auto* list = static_cast<Fl_Browser*>(widget);
            add(ATK_STATE_SELECTABLE);
            if (node->line <= list->size() && list->selected(node->line)) add(ATK_STATE_SELECTED);
            if (node->line > list->size() || !list->displayed(node->line)) {
                atk.atk_state_set_remove_state(states, ATK_STATE_SHOWING);
                atk.atk_state_set_remove_state(states, ATK_STATE_VISIBLE);
            }
            break;
        }
        case Kind::Icon:
        case Kind::Application:
            break;
    }
    return states;
}

void ObjectClassInit(gpointer klass, gpointer) {
    auto* object = static_cast<AtkObjectClass*>(klass);
    object->get_n_children = &NChildren;
    object->ref_child = &RefChild;
    object->get_index_in_parent = &IndexInParent;
    object->ref_state_set = &RefStateSet;
}

// ---- AtkComponent ----

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
    *x = *y = *w = *h = 0;
    Node* node = NodeOf(component);
    Fl_Widget* widget = node ? node->widget : nullptr;
    if (!widget) return;
    Fl_Window* top = TopWindow(widget);
    const bool window = widget == top;
    // A widget's place is relative to its window; a window's, to the screen.
    *x = window ? 0 : widget->x();
    *y = window ? 0 : widget->y();
    if (coords == ATK_XY_SCREEN || (window && coords == ATK_XY_PARENT)) {
        *x += top->x();
        *y += top->y();
    }
    *w = widget->w();
    *h = widget->h();
}

gboolean GrabFocus(AtkComponent* component) {
    Node* node = NodeOf(component);
    Fl_Widget* widget = node ? node->widget : nullptr;
    if (!widget || !Showing(widget) || Blocked(widget)) return FALSE;
    if (node->kind == Kind::Window) {
        static_cast<Fl_Window*>(widget)->show();  // raises it and asks for the focus
        return TRUE;
    }
    return widget->take_focus() ? TRUE : FALSE;
}

AtkLayer GetLayer(AtkComponent* component) {
    Node* node = NodeOf(component);
    return node && node->kind == Kind::Window ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

void ComponentInit(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = &GetExtents;
    component->grab_focus = &GrabFocus;
    component->get_layer = &GetLayer;
}

// ---- AtkAction: a push button's "click" ----

// The click runs from FLTK's loop, not inside the bridge's call, which GLib's
// loop is dispatching: the handler may open a modal window, whose own loop
// must go on serving the bus. (The bridge answers the caller before it asks
// for the action, so a refusal here is not seen by the caller.)
void ClickLater(void* data) {
    std::unique_ptr<Fl_Widget_Tracker> tracker(static_cast<Fl_Widget_Tracker*>(data));
    Fl_Widget* widget = tracker->widget();
    // What a mouse click would reach: a shown, enabled button in a window
    // that no modal window blocks.
    if (!widget || !Showing(widget) || !widget->active_r() || Blocked(widget)) return;
    // A check box's click turns it, as a mouse click does.
    if (auto* button = dynamic_cast<Fl_Light_Button*>(widget)) button->value(!button->value());
    if (auto* menu = dynamic_cast<Fl_Menu_Button*>(widget)) {
        if (const Fl_Menu_Item* item = menu->popup()) menu->picked(item);
        return;
    }
    widget->do_callback();
}

gboolean DoAction(AtkAction* action, gint index) {
    Node* node = NodeOf(action);
    Fl_Widget* widget = node ? node->widget : nullptr;
    if (index != 0 || !widget || !Showing(widget) || !widget->active_r() || Blocked(widget))
        return FALSE;
    Fl::add_timeout(0.0, &ClickLater, new Fl_Widget_Tracker(widget));
    return TRUE;
}

gint NActions(AtkAction*) {
    return 1;
}

const gchar* ActionName(AtkAction*, gint index) {
    return index == 0 ? "click" : nullptr;
}

const gchar* ActionLocalizedName(AtkAction*, gint index) {
    return index == 0 ? "Click" : nullptr;
}

const gchar* ActionDescription(AtkAction*, gint index) {
    return index == 0 ? "Clicks the button" : nullptr;
}

const gchar* ActionKeybinding(AtkAction*, gint index) {
    return index == 0 ? "" : nullptr;
}

void ActionInit(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = &DoAction;
    action->get_n_actions = &NActions;
    action->get_name = &ActionName;
    action->get_localized_name = &ActionLocalizedName;
    action->get_description = &ActionDescription;
    action->get_keybinding = &ActionKeybinding;
}

// ---- AtkText: a text read whole, by character, word, sentence or line ----
//
// Two kinds of text: a label's, fixed when its window is shown, and a
// field's (FLTK's chooser's name), read from the field each time, since its
// user types into it.

// A copy that the bridge frees with g_free.
gchar* Dup(const char* text) {
    return (Atk().g_strdup)(text);
}

std::string Utf8(const std::u32string& text, size_t start, size_t end) {
    std::string out;
    char bytes[8];
    for (size_t i = start; i < end && i < text.size(); ++i)
        out.append(bytes, static_cast<size_t>(fl_utf8encode(text[i], bytes)));
    return out;
}

std::u32string Characters(const std::string& text) {
    std::u32string out;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        int length = 1;
        out.push_back(fl_utf8decode(p, end, &length));
        p += length > 0 ? length : 1;
    }
    return out;
}

Fl_Input_* FieldOf(void* object) {
    Node* node = NodeOf(object);
    return node && node->widget && node->kind == Kind::Text ? static_cast<Fl_Input_*>(node->widget)
                                                            : nullptr;
}

// The field's text, and character offsets (ATK's) as byte offsets (FLTK's).
std::string FieldText(Fl_Input_* field) {
    return field && field->value() ? std::string(field->value(), field->size()) : std::string();
}

int CharacterCount(const std::string& text) {
    int count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

size_t ByteOffset(const std::string& text, int characters) {
    size_t at = 0;
    for (int seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == characters) break;
    }
    return at;
}

// What a text object reads, in characters: a label's text, or a field's as
// it stands now. A field holds a file's path: its words are the path's
// parts, and it is one sentence.
struct Reading {
    std::u32string text;
    bool path = false;
};

Reading ReadingOf(void* object) {
    Reading reading;
    if (Fl_Input_* field = FieldOf(object)) {
        reading.text = Characters(FieldText(field));
        reading.path = true;
    } else if (Node* node = NodeOf(object)) {
        reading.text = node->text;
    }
    return reading;
}

bool Blank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == 0xa0;
}

bool WordCharacter(char32_t c, bool path) {
    if (path) return !Blank(c) && c != '/';
    return c >= 0x80 ? c != 0xa0 : c == '_' || std::isalnum(static_cast<int>(c)) != 0;
}

// Where each part of a kind starts or ends (boundary), in characters: the
// text's start always counts as one.
std::vector<size_t> Boundaries(const Reading& reading, AtkTextBoundary boundary) {
    const std::u32string& text = reading.text;
    std::vector<size_t> at{0};
    const size_t n = text.size();
    for (size_t i = 1; i < n; ++i) {
        const char32_t before = text[i - 1];
        const char32_t c = text[i];
        bool here = false;
        switch (boundary) {
            case ATK_TEXT_BOUNDARY_CHAR:
                here = true;
                break;
            case ATK_TEXT_BOUNDARY_WORD_START:
                here = WordCharacter(c, reading.path) && !WordCharacter(before, reading.path);
                break;
            case ATK_TEXT_BOUNDARY_WORD_END:
                here = !WordCharacter(c, reading.path) && WordCharacter(before, reading.path);
                break;
            case ATK_TEXT_BOUNDARY_SENTENCE_START: {
                // The first character after a full stop (or ! ?) and blanks.
                if (Blank(c) || reading.path) break;
                size_t j = i;
                while (j > 0 && Blank(text[j - 1])) --j;
                here = j < i && j > 0 &&
                       (text[j - 1] == '.' || text[j - 1] == '!' || text[j - 1] == '?');
                break;
            }
            case ATK_TEXT_BOUNDARY_SENTENCE_END:
                here =
                    !reading.path && Blank(c) && (before == '.' || before == '!' || before == '?');
                break;
            case ATK_TEXT_BOUNDARY_LINE_START:
                here = before == '\n';
                break;
            case ATK_TEXT_BOUNDARY_LINE_END:
                here = c == '\n';
                break;
        }
        if (here) at.push_back(i);
    }
    return at;
}

// The part of the text around `offset`: from the last boundary at or
// before it to the next one after it (or the text's end).
void PartAt(const Reading& reading, AtkTextBoundary boundary, size_t offset, size_t& start,
            size_t& end) {
    const std::vector<size_t> at = Boundaries(reading, boundary);
    start = 0;
    end = reading.text.size();
    for (size_t b : at) {
        if (b <= offset) start = b;
        if (b > offset) {
            end = b;
            break;
        }
    }
}

gchar* TextPart(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start_offset,
                gint* end_offset, int which) {
    const Reading reading = ReadingOf(object);
    const std::u32string& text = reading.text;
    const gint count = static_cast<gint>(text.size());
    *start_offset = *end_offset = 0;
    if (offset < 0 || offset > count) return Dup("");
    size_t start, end;
    PartAt(reading, boundary, static_cast<size_t>(offset), start, end);
    if (which < 0) {  // the part before this one
        if (start == 0) return Dup("");
        const size_t here = start;
        PartAt(reading, boundary, here - 1, start, end);
        end = here;
    } else if (which > 0) {  // the part after this one
        if (end >= text.size()) {
            *start_offset = *end_offset = count;
            return Dup("");
        }
        PartAt(reading, boundary, end, start, end);
    }
    *start_offset = static_cast<gint>(start);
    *end_offset = static_cast<gint>(end);
    return Dup(Utf8(text, start, end).c_str());
}

gchar* GetText(AtkText* object, gint start, gint end) {
    const std::u32string text = ReadingOf(object).text;
    const size_t n = text.size();
    const size_t from = start < 0 ? 0 : std::min(n, static_cast<size_t>(start));
    const size_t to = end < 0 ? n : std::min(n, static_cast<size_t>(end));
    return Dup(from < to ? Utf8(text, from, to).c_str() : "");
}

gchar* TextAtOffset(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start,
                    gint* end) {
    return TextPart(object, offset, boundary, start, end, 0);
}

gchar* TextBeforeOffset(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start,
                        gint* end) {
    return TextPart(object, offset, boundary, start, end, -1);
}

gchar* TextAfterOffset(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start,
                       gint* end) {
    return TextPart(object, offset, boundary, start, end, 1);
}

// Parts by their start: a word from its first character to the next
// word's, as ATK has it.
gchar* StringAtOffset(AtkText* object, gint offset, AtkTextGranularity granularity, gint* start,
                      gint* end) {
    AtkTextBoundary boundary = ATK_TEXT_BOUNDARY_CHAR;
    switch (granularity) {
        case ATK_TEXT_GRANULARITY_CHAR:
            boundary = ATK_TEXT_BOUNDARY_CHAR;
            break;
        case ATK_TEXT_GRANULARITY_WORD:
            boundary = ATK_TEXT_BOUNDARY_WORD_START;
            break;
        case ATK_TEXT_GRANULARITY_SENTENCE:
            boundary = ATK_TEXT_BOUNDARY_SENTENCE_START;
            break;
        case ATK_TEXT_GRANULARITY_LINE:
        case ATK_TEXT_GRANULARITY_PARAGRAPH:
            boundary = ATK_TEXT_BOUNDARY_LINE_START;
            break;
    }
    return TextPart(object, offset, boundary, start, end, 0);
}

gunichar CharacterAtOffset(AtkText* object, gint offset) {
    const std::u32string text = ReadingOf(object).text;
    return offset >= 0 && static_cast<size_t>(offset) < text.size() ? text[offset] : 0;
}

gint GetCharacterCount(AtkText* object) {
    return static_cast<gint>(ReadingOf(object).text.size());
}

// A label's caret stays at its start; a field's is where FLTK has it.
gint CaretOffset(AtkText* object) {
    Fl_Input_* field = FieldOf(object);
    if (!field) return 0;
    return CharacterCount(FieldText(field).substr(0, static_cast<size_t>(field->position())));
}

gboolean SetCaretOffset(AtkText* object, gint offset) {
    Fl_Input_* field = FieldOf(object);
    if (!field) return FALSE;
    const std::string text = FieldText(field);
    field->position(static_cast<int>(ByteOffset(text, std::max(0, offset))));
    return TRUE;
}

// The text is one run, with no attributes of its own: screen readers read
// a field run by run (Orca speaks nothing of a text without runs).
AtkAttributeSet* RunAttributes(AtkText* object, gint offset, gint* start, gint* end) {
    const gint count = GetCharacterCount(object);
    *start = 0;
    *end = count;
    if (offset < 0 || offset > count) *start = *end = 0;
    return nullptr;
}

// Only a field's text can be selected.
gint NSelections(AtkText* object) {
    Fl_Input_* field = FieldOf(object);
    return field && field->position() != field->mark() ? 1 : 0;
}

gchar* GetSelection(AtkText* object, gint index, gint* start, gint* end) {
    Fl_Input_* field = FieldOf(object);
    *start = *end = 0;
    if (!field || index != 0 || field->position() == field->mark()) return nullptr;
    const std::string text = FieldText(field);
    const size_t from = static_cast<size_t>(std::min(field->position(), field->mark()));
    const size_t to = static_cast<size_t>(std::max(field->position(), field->mark()));
    *start = CharacterCount(text.substr(0, from));
    *end = CharacterCount(text.substr(0, to));
    return Dup(text.substr(from, to - from).c_str());
}

// The characters' places are not tracked one by one: each is given the
// text's whole box, which is where a reader looks for it.
void CharacterExtents(AtkText* object, gint, gint* x, gint* y, gint* w, gint* h,
                      AtkCoordType coords) {
    GetExtents(reinterpret_cast<AtkComponent*>(object), x, y, w, h, coords);
}

gint OffsetAtPoint(AtkText*, gint, gint, AtkCoordType) {
    return -1;
}

void TextInit(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = &GetText;
    text->get_text_at_offset = &TextAtOffset;
    text->get_text_before_offset = &TextBeforeOffset;
    text->get_text_after_offset = &TextAfterOffset;
    text->get_string_at_offset = &StringAtOffset;
    text->get_character_at_offset = &CharacterAtOffset;
    text->get_character_count = &GetCharacterCount;
    text->get_caret_offset = &CaretOffset;
    text->set_caret_offset = &SetCaretOffset;
    text->get_run_attributes = &RunAttributes;
    text->get_n_selections = &NSelections;
    text->get_selection = &GetSelection;
    text->get_character_extents = &CharacterExtents;
    text->get_offset_at_point = &OffsetAtPoint;
}

// ---- AtkEditableText: a field (FLTK's chooser's name) ----

// Editing through the screen reader goes the way of typing: the field's
// callback hears of it as of a key.
void SetTextContents(AtkEditableText* object, const gchar* value) {
    if (Fl_Input_* field = FieldOf(object); field && !field->readonly()) {
        field->value(value ? value : "");
        field->set_changed();
    }
}

void InsertText(AtkEditableText* object, const gchar* value, gint length, gint* position) {
    Fl_Input_* field = FieldOf(object);
    if (!field || field->readonly() || !value || !position) return;
    const std::string text = FieldText(field);
    const std::string inserted = length < 0 ? std::string(value) : std::string(value, length);
    const int at = static_cast<int>(ByteOffset(text, *position));
    field->replace(at, at, inserted.c_str(), static_cast<int>(inserted.size()));
    *position += CharacterCount(inserted);
}

void DeleteText(AtkEditableText* object, gint start, gint end) {
    Fl_Input_* field = FieldOf(object);
    if (!field || field->readonly()) return;
    const std::string text = FieldText(field);
    if (end < 0) end = CharacterCount(text);
    field->replace(static_cast<int>(ByteOffset(text, std::max(0, start))),
                   static_cast<int>(ByteOffset(text, end)), nullptr, 0);
}

void EditableTextInit(gpointer iface, gpointer) {
    auto* text = static_cast<AtkEditableTextIface*>(iface);
    text->set_text_contents = &SetTextContents;
    text->insert_text = &InsertText;
    text->delete_text = &DeleteText;
}

// ---- AtkImage: a picture's description and size ----

const gchar* ImageDescriptionOf(AtkImage* image) {
    Node* node = NodeOf(image);
    auto* picture = node && node->widget ? dynamic_cast<AccessibleImage*>(node->widget) : nullptr;
    return picture ? picture->ImageDescription() : "";
}

void ImageSize(AtkImage* image, gint* w, gint* h) {
    Node* node = NodeOf(image);
    Fl_Widget* widget = node ? node->widget : nullptr;
    *w = widget ? widget->w() : -1;
    *h = widget ? widget->h() : -1;
}

void ImagePosition(AtkImage* image, gint* x, gint* y, AtkCoordType coords) {
    gint w, h;
    GetExtents(reinterpret_cast<AtkComponent*>(image), x, y, &w, &h, coords);
}

void ImageInit(gpointer iface, gpointer) {
    auto* image = static_cast<AtkImageIface*>(iface);
    image->get_image_description = &ImageDescriptionOf;
    image->get_image_size = &ImageSize;
    image->get_image_position = &ImagePosition;
}

// ---- AtkSelection: a list's selected line ----

Node* ListOf(void* object) {
    Node* node = NodeOf(object);
    return node && node->widget && node->kind == Kind::List ? node : nullptr;
}

std::vector<int> SelectedLines(Node& list) {
    auto* browser = static_cast<Fl_Browser*>(list.widget);
    std::vector<int> lines;
    for (int i = 0; i < static_cast<int>(list.children.size()); ++i)
        if (i + 1 <= browser->size() && browser->selected(i + 1)) lines.push_back(i);
    return lines;
}

gint GetSelectionCount(AtkSelection* object) {
    Node* list = ListOf(object);
    return list ? static_cast<gint>(SelectedLines(*list).size()) : 0;
}

AtkObject* RefSelection(AtkSelection* object, gint index) {
    Node* list = ListOf(object);
    if (!list) return nullptr;
    const std::vector<int> lines = SelectedLines(*list);
    if (index < 0 || index >= static_cast<gint>(lines.size())) return nullptr;
    return static_cast<AtkObject*>((Atk().g_object_ref)(list->children[lines[index]]->atk));
}

gboolean IsChildSelected(AtkSelection* object, gint index) {
    Node* list = ListOf(object);
    if (!list) return FALSE;
    const std::vector<int> lines = SelectedLines(*list);
    return std::find(lines.begin(), lines.end(), index) != lines.end();
}

// Selecting a line is clicking it once, as with the mouse: the chooser
// shows the name in its field.
gboolean AddSelection(AtkSelection* object, gint index) {
    Node* list = ListOf(object);
    if (!list || index < 0 || index >= static_cast<gint>(list->children.size())) return FALSE;
    auto* browser = static_cast<Fl_Browser*>(list->widget);
    if (!Sensitive(browser)) return FALSE;
    browser->value(index + 1);
    Fl::add_timeout(
        0.0,
        [](void* data) {
            std::unique_ptr<Fl_Widget_Tracker> tracker(static_cast<Fl_Widget_Tracker*>(data));
            if (tracker->widget()) tracker->widget()->do_callback();
        },
        new Fl_Widget_Tracker(browser));
    return TRUE;
}

gboolean ClearSelection(AtkSelection* object) {
    Node* list = ListOf(object);
    if (!list) return FALSE;
    static_cast<Fl_Browser*>(list->widget)->deselect();
    return TRUE;
}

void SelectionInit(gpointer iface, gpointer) {
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->get_selection_count = &GetSelectionCount;
    selection->ref_selection = &RefSelection;
    selection->is_child_selected = &IsChildSelected;
    selection->add_selection = &AddSelection;
    selection->clear_selection = &ClearSelection;
}

// ---- The types ----

struct Types {
    GType object;  // the application
    GType widget;  // a text: a component
    GType button;  // a component with an action
    GType window;  // a component with window events
    GType text;    // a component with text (a label)
    GType field;   // a text that can be edited
    GType image;   // a component with a picture
    GType list;    // a component with a selection
};

const Types& RegisteredTypes() {
    static const Types types = [] {
        const Library& atk = Atk();
        GTypeInfo info{};
        info.class_size = sizeof(InstanceClass);
        info.instance_size = sizeof(Instance);
        info.class_init = &ObjectClassInit;
        Types registered;
        registered.object = atk.g_type_register_static(
            atk.atk_object_get_type(), "DisplaymodeAccessible", &info, GTypeFlags(0));
        info.class_init = nullptr;
        registered.widget = atk.g_type_register_static(
            registered.object, "DisplaymodeWidgetAccessible", &info, GTypeFlags(0));
        const GInterfaceInfo component{&ComponentInit, nullptr, nullptr};
        atk.g_type_add_interface_static(registered.widget, atk.atk_component_get_type(),
                                        &component);
        registered.button = atk.g_type_register_static(
            registered.widget, "DisplaymodeButtonAccessible", &info, GTypeFlags(0));
        const GInterfaceInfo action{&ActionInit, nullptr, nullptr};
        atk.g_type_add_interface_static(registered.button, atk.atk_action_get_type(), &action);
        registered.window = atk.g_type_register_static(
            registered.widget, "DisplaymodeWindowAccessible", &info, GTypeFlags(0));
        const GInterfaceInfo window{nullptr, nullptr, nullptr};
        atk.g_type_add_interface_static(registered.window, atk.atk_window_get_type(), &window);
        registered.text = atk.g_type_register_static(registered.widget, "DisplaymodeTextAccessible",
                                                     &info, GTypeFlags(0));
        const GInterfaceInfo text{&TextInit, nullptr, nullptr};
        atk.g_type_add_interface_static(registered.text, atk.atk_text_get_type(), &text);
        registered.field = atk.g_type_register_static(registered.text, "DisplaymodeFieldAccessible",
                                                      &info, GTypeFlags(0));
        const GInterfaceInfo editable{&EditableTextInit, nullptr, nullptr};
        atk.g_type_add_interface_static(registered.field, atk.atk_editable_text_get_type(),
                                        &editable);
        registered.image = atk.g_type_register_static(
            registered.widget, "DisplaymodeImageAccessible", &info, GTypeFlags(0));
        const GInterfaceInfo image{&ImageInit, nullptr, nullptr};
        atk.g_type_add_interface_static(registered.image, atk.atk_image_get_type(), &image);
        registered.list = atk.g_type_register_static(registered.widget, "DisplaymodeListAccessible",
                                                     &info, GTypeFlags(0));
        const GInterfaceInfo selection{&SelectionInit, nullptr, nullptr};
        atk.g_type_add_interface_static(registered.list, atk.atk_selection_get_type(), &selection);
        return registered;
    }();
    return types;
}

// ---- The tree ----

struct Tree {
    std::unique_ptr<Node> root;
    Node* active = nullptr;   // the window last announced as active
    Node* focused = nullptr;  // the widget last announced as focused
};

Tree& TheTree() {
    static Tree* tree = new Tree;  // lives as long as the bridge may ask
    return *tree;
}

// Gives a node its ATK object: its type, role and name, under its parent.
void Realize(Node& node, GType type, AtkRole role, const std::string& name) {
    const Library& atk = Atk();
    if (node.widget) node.sensitive = Sensitive(node.widget);
    node.atk = static_cast<AtkObject*>(atk.g_object_new(type, nullptr));
    reinterpret_cast<Instance*>(node.atk)->node = &node;
    atk.atk_object_set_role(node.atk, role);
    atk.atk_object_set_name(node.atk, name.c_str());
    if (node.parent && node.parent->atk) atk.atk_object_set_parent(node.atk, node.parent->atk);
}

// A widget's name: its label, else (a button with a picture only) its
// tooltip.
std::string NameOf(Fl_Widget* widget) {
    if (widget->label() && *widget->label()) return widget->label();
    return widget->tooltip() ? widget->tooltip() : "";
}

// A list line's text without the formatting codes it may start with
// ("@b", "@C4", up to "@.").
std::string LineText(Fl_Browser* list, int line) {
    const char* text = list->text(line);
    if (!text) return "";
    while (text[0] == list->format_char() && text[1] && text[1] != list->format_char()) {
        if (text[1] == '.') {
            text += 2;
            break;
        }
        text += 2;
        while (std::isdigit(static_cast<unsigned char>(*text))) ++text;
    }
    return text;
}

// The item a choice shows.
std::string ChoiceText(Fl_Choice* choice) {
    const Fl_Menu_Item* item = choice->mvalue();
    return item && item->label() ? item->label() : "";
}

void NotifyState(Node* node, AtkStateType state, bool value);

// A list's lines as its children; true when they changed (announced when
// `announce`: the list was already known).
bool SyncLines(Node& list, bool announce) {
    auto* browser = static_cast<Fl_Browser*>(list.widget);
    bool same = static_cast<int>(list.children.size()) == browser->size();
    for (int i = 0; same && i < browser->size(); ++i)
        same = list.children[i]->value == LineText(browser, i + 1);
    if (same) return false;
    const Library& atk = Atk();
    while (announce && !list.children.empty()) {
        Node& gone = *list.children.back();
        atk.g_signal_emit_by_name(list.atk, "children-changed::remove",
                                  static_cast<guint>(list.children.size() - 1), gone.atk);
        NotifyState(&gone, ATK_STATE_DEFUNCT, true);
        list.children.pop_back();
    }
    list.children.clear();
    for (int i = 1; i <= browser->size(); ++i) {
        auto line = std::make_unique<Node>(Kind::ListItem, browser);
        line->parent = &list;
        line->line = i;
        line->value = LineText(browser, i);
        Realize(*line, RegisteredTypes().widget, ATK_ROLE_LIST_ITEM, line->value);
        list.children.push_back(std::move(line));
        if (announce)
            atk.g_signal_emit_by_name(list.atk, "children-changed::add", static_cast<guint>(i - 1),
                                      list.children.back()->atk);
    }
    return true;
}

// The widgets of a window that a user hears about: its buttons and texts,
// in the order of the window's children (the tab order).
void AddWidgets(Node& window, Fl_Group& group, bool& has_text) {
    const Types& types = RegisteredTypes();
    for (int i = 0; i < group.children(); ++i) {
        Fl_Widget* widget = group.child(i);
        if (widget->as_window()) continue;  // a window of its own
        // FLTK's chooser's widgets (a list is a group of its scroll bars).
        auto node = std::make_unique<Node>(Kind::Label, widget);
        node->parent = &window;
        if (auto* list = dynamic_cast<Fl_Browser*>(widget)) {
            node->kind = Kind::List;
            Realize(*node, types.list, ATK_ROLE_LIST, NameOf(widget));
            SyncLines(*node, false);
            node->selected = list->value();
        } else if (auto* field = dynamic_cast<Fl_Input_*>(widget)) {
            node->kind = Kind::Text;
            node->value = FieldText(field);
            node->selected = field->position();
            // Without a label of its own, a field is named by a text box
            // beside it ("Filename:" in FLTK's chooser is a box of its own,
            // built after the field).
            std::string name = NameOf(widget);
            for (const int beside : {i - 1, i + 1})
                if (name.empty() && beside >= 0 && beside < group.children() &&
                    dynamic_cast<Fl_Box*>(group.child(beside)))
                    name = NameOf(group.child(beside));
            Realize(*node, types.field, ATK_ROLE_TEXT, name);
        } else if (auto* check = dynamic_cast<Fl_Light_Button*>(widget)) {
            node->kind = Kind::CheckBox;
            node->checked = check->value();
            Realize(*node, types.button, ATK_ROLE_CHECK_BOX, NameOf(widget));
        } else if (auto* choice = dynamic_cast<Fl_Choice*>(widget)) {
            node->kind = Kind::Choice;
            node->value = ChoiceText(choice);
            Realize(*node, types.widget, ATK_ROLE_COMBO_BOX, node->value);
        } else if (dynamic_cast<Fl_Menu_Button*>(widget)) {
            node->kind = Kind::Button;
            Realize(*node, types.button, ATK_ROLE_PUSH_BUTTON, NameOf(widget));
        }
        if (node->kind != Kind::Label) {
            window.children.push_back(std::move(node));
            continue;
        }
        if (Fl_Group* inner = widget->as_group()) {
            AddWidgets(window, *inner, has_text);
            continue;
        }
        if (dynamic_cast<Fl_Button*>(widget)) {
            node->kind = Kind::Button;
            Realize(*node, types.button, ATK_ROLE_PUSH_BUTTON, NameOf(widget));
        } else if (auto* text = dynamic_cast<const AccessibleText*>(widget)) {
            has_text = true;
            node->text = Characters(text->Text());
            Realize(*node, types.text, ATK_ROLE_LABEL, text->Text());
        } else if (auto* picture = dynamic_cast<const AccessibleImage*>(widget)) {
            node->kind = Kind::Icon;
            Realize(*node, types.image, ATK_ROLE_ICON, picture->ImageDescription());
        } else if (widget->label() && *widget->label()) {
            node->text = Characters(widget->label());
            Realize(*node, types.text, ATK_ROLE_LABEL, widget->label());
        } else {
            continue;  // a picture or a spacer: nothing to say
        }
        window.children.push_back(std::move(node));
    }
}

std::unique_ptr<Node> WindowNode(Fl_Window& window, Node& root) {
    auto node = std::make_unique<Node>(Kind::Window, &window);
    node->parent = &root;
    bool has_text = false;
    // The children first: whether the window holds a message decides its role.
    AddWidgets(*node, window, has_text);
    // A modal window that shows a message is an alert (the message window
    // and the error boxes); another modal window a dialog; the main window
    // a frame. A message window is named by its message's kind, as GTK's
    // message dialogs are, so that a reader says "Error" first.
    const AtkRole role = !window.modal() ? ATK_ROLE_FRAME
                         : has_text      ? ATK_ROLE_ALERT
                                         : ATK_ROLE_DIALOG;
    const auto* message = dynamic_cast<const AccessibleMessage*>(&window);
    const std::string name = message          ? message->MessageKind()
                             : window.label() ? window.label()
                                              : "";
    Realize(*node, RegisteredTypes().window, role, name);
    const Library& atk = Atk();
    for (auto& child : node->children) atk.atk_object_set_parent(child->atk, node->atk);
    return node;
}

Node* Find(Node& node, Fl_Widget* widget) {
    if (!widget) return nullptr;
    if (node.widget == widget) return &node;
    for (auto& child : node.children)
        if (Node* found = Find(*child, widget)) return found;
    return nullptr;
}

bool Contains(const Node& node, const Node* inner) {
    if (&node == inner) return true;
    for (const auto& child : node.children)
        if (Contains(*child, inner)) return true;
    return false;
}

void Emit(Node& node, const char* signal) {
    Atk().g_signal_emit_by_name(node.atk, signal);
}

void NotifyState(Node* node, AtkStateType state, bool value) {
    if (node && node->atk) Atk().atk_object_notify_state_change(node->atk, state, value);
}

// A modal window opened or closed: the other windows' widgets take input or
// no longer do.
void SyncSensitive(Node& node) {
    if (node.widget && Sensitive(node.widget) != node.sensitive) {
        node.sensitive = !node.sensitive;
        NotifyState(&node, ATK_STATE_ENABLED, node.sensitive);
        NotifyState(&node, ATK_STATE_SENSITIVE, node.sensitive);
    }
    for (auto& child : node.children) SyncSensitive(*child);
}

// What changed in FLTK's chooser's widgets since the last pass: a field's
// text and caret, a check box's state, a list's lines and selection, a
// choice's item.
void SyncValues(Node& node) {
    const Library& atk = Atk();
    Fl_Widget* widget = node.widget;
    if (!widget) return;
    switch (node.kind) {
        case Kind::Text: {
            auto* field = static_cast<Fl_Input_*>(widget);
            const std::string text = FieldText(field);
            if (text != node.value) {
                // The part that changed: between the common start and end.
                const std::string& old = node.value;
                size_t head = 0;
                while (head < old.size() && head < text.size() && old[head] == text[head]) ++head;
                while (head > 0 && (static_cast<unsigned char>(old[head]) & 0xC0) == 0x80) --head;
                size_t tail = 0;
                while (tail < old.size() - head && tail < text.size() - head &&
                       old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
                    ++tail;
                while (tail > 0 &&
                       (static_cast<unsigned char>(old[old.size() - tail]) & 0xC0) == 0x80)
                    --tail;
                const gint at = CharacterCount(old.substr(0, head));
                const std::string removed = old.substr(head, old.size() - head - tail);
                const std::string inserted = text.substr(head, text.size() - head - tail);
                node.value = text;
                if (!removed.empty())
                    atk.g_signal_emit_by_name(node.atk, "text-remove::system", at,
                                              CharacterCount(removed), removed.c_str());
                if (!inserted.empty())
                    atk.g_signal_emit_by_name(node.atk, "text-insert::system", at,
                                              CharacterCount(inserted), inserted.c_str());
            }
            if (field->position() != node.selected) {
                node.selected = field->position();
                atk.g_signal_emit_by_name(
                    node.atk, "text-caret-moved",
                    CharacterCount(text.substr(0, static_cast<size_t>(node.selected))));
            }
            break;
        }
        case Kind::CheckBox: {
            const bool checked = static_cast<Fl_Button*>(widget)->value() != 0;
            if (checked != node.checked) {
                node.checked = checked;
                NotifyState(&node, ATK_STATE_CHECKED, checked);
            }
            break;
        }
        case Kind::List: {
            auto* list = static_cast<Fl_Browser*>(widget);
            if (SyncLines(node, true)) node.selected = 0;
            const int selected = list->value();
            if (selected != node.selected) {
                const auto line = [&](int n) {
                    return n >= 1 && n <= static_cast<int>(node.children.size())
                               ? node.children[n - 1].get()
                               : nullptr;
                };
                NotifyState(line(node.selected), ATK_STATE_SELECTED, false);
                NotifyState(line(selected), ATK_STATE_SELECTED, true);
                node.selected = selected;
                Emit(node, "selection-changed");
                if (Node* now = line(selected); now && Fl::focus() == list)
                    atk.g_signal_emit_by_name(node.atk, "active-descendant-changed", now->atk);
            }
            break;
        }
        case Kind::Choice: {
            const std::string text = ChoiceText(static_cast<Fl_Choice*>(widget));
            if (text != node.value) {
                node.value = text;
                atk.atk_object_set_name(node.atk, text.c_str());
            }
            break;
        }
        default:
            for (auto& child : node.children) SyncValues(*child);
    }
}

// Brings the tree in line with FLTK: windows shown and hidden, the active
// window, the focused widget.
void Sync() {
    Tree& tree = TheTree();
    Node& root = *tree.root;
    const Library& atk = Atk();
    std::vector<Fl_Window*> shown;
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
        if (!window->parent()) shown.push_back(window);

    for (size_t i = root.children.size(); i-- > 0;) {
        Node& window = *root.children[i];
        if (window.widget && std::find(shown.begin(), shown.end(), window.widget) != shown.end())
            continue;
        if (tree.active == &window) {
            NotifyState(&window, ATK_STATE_ACTIVE, false);
            Emit(window, "deactivate");
            tree.active = nullptr;
        }
        if (Contains(window, tree.focused)) tree.focused = nullptr;
        Emit(window, "destroy");
        atk.g_signal_emit_by_name(root.atk, "children-changed::remove", static_cast<guint>(i),
                                  window.atk);
        NotifyState(&window, ATK_STATE_DEFUNCT, true);
        root.children.erase(root.children.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Fl::first_window() lists the most recent first.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (Find(root, *it)) continue;
        root.children.push_back(WindowNode(**it, root));
        Node& window = *root.children.back();
        atk.g_signal_emit_by_name(root.atk, "children-changed::add",
                                  static_cast<guint>(root.children.size() - 1), window.atk);
        Emit(window, "create");
    }

    for (auto& window : root.children) SyncSensitive(*window);
    for (auto& window : root.children) SyncValues(*window);

    Fl_Widget* focus = Fl::focus();
    Node* active = nullptr;
    if (focus && focus->top_window())
        for (auto& window : root.children)
            if (window->widget == focus->top_window()) active = window.get();
    if (active != tree.active) {
        if (tree.active) {
            NotifyState(tree.active, ATK_STATE_ACTIVE, false);
            Emit(*tree.active, "deactivate");
        }
        if (active) {
            NotifyState(active, ATK_STATE_ACTIVE, true);
            Emit(*active, "activate");
        }
        tree.active = active;
    }
    Node* focused = focus && active ? Find(*active, focus) : nullptr;
    if (focused && focused->kind == Kind::Window) focused = nullptr;
    if (focused != tree.focused) {
        NotifyState(tree.focused, ATK_STATE_FOCUSED, false);
        NotifyState(focused, ATK_STATE_FOCUSED, true);
        tree.focused = focused;
    }
}

void AfterEvents(void*) {
    Sync();
    PumpGlib();
}

// ---- The toolkit's side of ATK: the root and the event listeners ----

struct Listener {
    guint signal;
    gulong hook;
};
std::map<guint, Listener> listeners;

// "Toolkit:Type:signal" (the toolkit's name unused), as the bridge asks for
// them. Window events come through AtkWindow's signals: the older
// "window:create" form is refused, which tells the bridge so.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* event_type) {
    const Library& atk = Atk();
    const std::string event = event_type ? event_type : "";
    const size_t first = event.find(':');
    const size_t second = first == std::string::npos ? first : event.find(':', first + 1);
    if (second == std::string::npos || event.find(':', second + 1) != std::string::npos) return 0;
    const GType type = atk.g_type_from_name(event.substr(first + 1, second - first - 1).c_str());
    if (!type) return 0;
    const guint signal = atk.g_signal_lookup(event.substr(second + 1).c_str(), type);
    if (!signal) return 0;
    const gulong hook =
        atk.g_signal_add_emission_hook(signal, 0, listener, strdup(event.c_str()), &std::free);
    static guint last_id = 0;
    listeners[++last_id] = {signal, hook};
    return last_id;
}

void RemoveGlobalEventListener(guint id) {
    const auto found = listeners.find(id);
    if (found == listeners.end()) return;
    Atk().g_signal_remove_emission_hook(found->second.signal, found->second.hook);
    listeners.erase(found);
}

// ---- Keys: every press and release that our windows receive ----

struct KeyListener {
    AtkKeySnoopFunc function;
    gpointer data;
};
std::map<guint, KeyListener> key_listeners;

// The window and its focused widget once more, for a screen reader that
// has just begun to listen: what was announced before went nowhere.
void AnnounceAgain(void*) {
    Sync();
    Tree& tree = TheTree();
    if (tree.active) Emit(*tree.active, "activate");
    NotifyState(tree.focused, ATK_STATE_FOCUSED, true);
    PumpGlib();
}

// The bridge adds its key listener last of all its listeners, once a
// screen reader is known to listen to the application: from then on what
// the windows announce is heard.
guint AddKeyEventListener(AtkKeySnoopFunc listener, gpointer data) {
    static guint last_id = 0;
    key_listeners[++last_id] = {listener, data};
    Fl::remove_timeout(&AnnounceAgain);
    Fl::add_timeout(0.0, &AnnounceAgain);
    return last_id;
}

void RemoveKeyEventListener(guint id) {
    key_listeners.erase(id);
}

// The key's text in UTF-8: what the key types, if anything.
std::string KeyText(XKeyEvent& key, KeySym& keysym) {
    char bytes[32];
    const int count = XLookupString(&key, bytes, sizeof bytes, &keysym, nullptr);
    char32_t character = 0;
    if ((keysym & 0xff000000) == 0x01000000)
        character = static_cast<char32_t>(keysym & 0x00ffffff);  // a Unicode keysym
    std::string text;
    char utf8[8];
    if (character) {
        text.assign(utf8, static_cast<size_t>(fl_utf8encode(character, utf8)));
    } else {
        // XLookupString gives Latin-1.
        for (int i = 0; i < count; ++i)
            text.append(utf8, static_cast<size_t>(
                                  fl_utf8encode(static_cast<unsigned char>(bytes[i]), utf8)));
    }
    return text;
}

// A key press or release in one of our windows, handed to the key
// listeners before FLTK sees it, with what GTK gives them: the keysym as
// typed (with Shift), the modifiers, the hardware keycode and time, and
// the text typed, or the key's name where it types nothing visible. A key
// that a listener takes (a screen reader's own command) goes no further.
int KeyEvent(void* event, void*) {
    auto* xevent = static_cast<XEvent*>(event);
    if ((xevent->type != KeyPress && xevent->type != KeyRelease) || key_listeners.empty()) return 0;
    XKeyEvent& key = xevent->xkey;
    if (!fl_find(key.window)) return 0;
    KeySym keysym = NoSymbol;
    const std::string text = KeyText(key, keysym);
    int length = 0;
    const char32_t first =
        text.empty() ? 0 : fl_utf8decode(text.data(), text.data() + text.size(), &length);
    const bool graphic =
        first < 0x80 ? std::isgraph(static_cast<int>(first)) != 0 : first > 0x9f && first != 0xa0;
    const bool visible = !text.empty() && ((key.state & ControlMask) || graphic);
    const char* name = keysym != NoSymbol ? XKeysymToString(keysym) : nullptr;
    std::string shown = visible ? text : name ? name : "";
    AtkKeyEventStruct atk_event{};
    atk_event.type = xevent->type == KeyPress ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    atk_event.state = key.state;
    atk_event.keyval = static_cast<guint>(keysym);
    atk_event.length = static_cast<gint>(text.size());
    atk_event.string = shown.data();
    atk_event.keycode = static_cast<guint16>(key.keycode);
    atk_event.timestamp = static_cast<guint32>(key.time);
    // A listener may remove itself (or another) while it runs.
    const std::map<guint, KeyListener> listeners_now = key_listeners;
    bool consumed = false;
    for (const auto& [id, listener] : listeners_now)
        if (key_listeners.count(id) && listener.function(&atk_event, listener.data))
            consumed = true;
    PumpGlib();
    return consumed ? 1 : 0;
}

AtkObject* Root() {
    return TheTree().root ? TheTree().root->atk : nullptr;
}

const gchar* ToolkitName() {
    return "FLTK";
}

const gchar* ToolkitVersion() {
    static const std::string version = std::to_string(FL_MAJOR_VERSION) + "." +
                                       std::to_string(FL_MINOR_VERSION) + "." +
                                       std::to_string(FL_PATCH_VERSION);
    return version.c_str();
}

// Whether the session can have an accessibility bus: a session bus, or the
// accessibility bus's address on the X display. Without either the
// libraries are not even loaded (nor would libdbus start a bus of its own).
bool BusPossible() {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (session && *session) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        if (::access((std::string(runtime) + "/bus").c_str(), F_OK) == 0) return true;
    if (!fl_display) return false;
    const Atom address = XInternAtom(fl_display, "AT_SPI_BUS", True);
    if (address == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool present =
        XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), address, 0, 1024, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        type != None && items > 0;
    if (data) XFree(data);
    return present;
}

}  // namespace

void StartAccessibility() {
    static bool started = false;
    if (started) return;
    started = true;
    const char* off = std::getenv("NO_AT_BRIDGE");
    if ((off && std::strcmp(off, "1") == 0) || !BusPossible()) return;
    const Library* atk = Load();
    if (!atk) return;

    auto* util = static_cast<AtkUtilClass*>(atk->g_type_class_ref(atk->atk_util_get_type()));
    util->add_global_event_listener = &AddGlobalEventListener;
    util->remove_global_event_listener = &RemoveGlobalEventListener;
    util->add_key_event_listener = &AddKeyEventListener;
    util->remove_key_event_listener = &RemoveKeyEventListener;
    util->get_root = &Root;
    util->get_toolkit_name = &ToolkitName;
    util->get_toolkit_version = &ToolkitVersion;

    Tree& tree = TheTree();
    tree.root = std::make_unique<Node>(Kind::Application, nullptr);
    Realize(*tree.root, RegisteredTypes().object, ATK_ROLE_APPLICATION, Application->Title);
    Sync();  // the windows already shown, before the bridge first asks
    // The bridge finds the bus, registers the application with it and
    // listens to the objects' signals; it answers through GLib's loop.
    // A session without an accessibility bus is an ordinary one: the
    // bridge's complaint about it is not shown.
    const guint quiet = atk->g_log_set_handler(
        "dbind", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    const int connected = atk->atk_bridge_adaptor_init(nullptr, nullptr);
    atk->g_log_remove_handler("dbind", quiet);
    if (connected != 0) return;
    Fl::add_system_handler(&KeyEvent, nullptr);
    Fl::add_check(&AfterEvents);
    AfterEvents(nullptr);
}

}  // namespace atk_backend
