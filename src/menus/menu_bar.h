#pragma once

#include <QObject>
#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// A menu bar built in code: menus of named items. Each window that shows the
// bar adds its menus to its own QMenuBar; the menus and their actions exist
// once. A chosen item reaches its code by its name: the quit item asks the
// platform to quit (the main window closes, which ends the program), the
// Edit items act on the focused text control, and every other item is
// dispatched as a menu command.
class MenuBar : public QObject {
    Q_OBJECT
public:
    enum class Kind { Plain, Quit, ApplicationMenu };

    struct Entry {
        const char* name;
        const char* caption; // "-" makes a separator
        const char* shortcut = nullptr; // "Cmd+O": Ctrl here, Cmd on a Mac; "F3", "Shift+F3" as they are
        Kind kind = Kind::Plain;
    };

    ~MenuBar() override;

    // The menus, left to right.
    const std::vector<QMenu*>& menus() const { return menus_; }

    // Adds the menus to `bar`, after any already there.
    void addTo(QMenuBar* bar) const;

    // Lets a window that shows no bar of its own take the bar's keyboard
    // shortcuts while it is frontmost.
    void addShortcutsTo(QWidget* window) const;

protected:
    MenuBar() = default;

    // The one instance of bar class Bar: built (its Constructor run) on first
    // use, kept until released. Menus are widgets, so the bars are released
    // before the application object goes, and never by the exit handlers:
    // when the window system goes away, Qt ends the program with exit(), and
    // menus deleted then would measure their text through a connection that
    // is gone.
    template <class Bar>
    static Bar*& slot()
    {
        static Bar* bar = nullptr;
        return bar;
    }
    template <class Bar>
    static Bar* sharedInstance()
    {
        if (!slot<Bar>()) {
            slot<Bar>() = new Bar;
            slot<Bar>()->Constructor();
        }
        return slot<Bar>();
    }

    void addMenu(const char* name, const char* caption, std::initializer_list<Entry> entries,
                 std::initializer_list<Entry> more = {});
    // The Edit menu of both bars; only its separators' names differ, and the
    // main window's bar adds `more` at its end.
    void addEditMenu(const char* separatorBelowUndo, const char* separatorAboveSelectAll,
                     std::initializer_list<Entry> more = {});

private:
    void choose(QAction* item, Kind kind);

    std::vector<QMenu*> menus_;
};

// The application's bar: File, Edit, Check for Update and the Help menu.
class MenuBar1 : public MenuBar {
    Q_OBJECT
public:
    static MenuBar1* shared() { return sharedInstance<MenuBar1>(); }
    static void release() { delete std::exchange(slot<MenuBar1>(), nullptr); }

    void Constructor();
    void Untitled0(); // File
    void Untitled1(); // Edit
    void Untitled2(); // Check for Update
    void Untitled3(); // Help

private:
    friend class MenuBar;
    MenuBar1() = default;
};

// The Help window's bar: File (without Open) and Edit.
class MenuBar2 : public MenuBar {
    Q_OBJECT
public:
    static MenuBar2* shared() { return sharedInstance<MenuBar2>(); }
    static void release() { delete std::exchange(slot<MenuBar2>(), nullptr); }

    void Constructor();
    void Untitled0(); // File
    void Untitled1(); // Edit

private:
    friend class MenuBar;
    MenuBar2() = default;
};
