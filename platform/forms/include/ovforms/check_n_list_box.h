// TCheckNListBox: a list box whose every item carries a row of N check boxes in front of its
// text, one per column (1 to 255). Each item's check states, enabled flags and data word
// live in a record made the first time they are written or read through it; until then the
// item reads enabled and unchecked. The record of the most recently deleted item is kept as
// the single spare and given to the next item that needs one.
#pragma once
#include "ovforms/controls.h"

#include <array>
#include <memory>
#include <unordered_map>

namespace forms {

// (Sender, item index, check column from 1)
using TClickCheckEvent = TEvent<TObject *, int, int>;

struct TCheckNListBoxDataWrapper {
    intptr_t data = 0;
    std::array<bool, 255> enabled;
    std::array<uint8_t, 255> state{}; // 0 unchecked, 1 checked, 2 grayed
    TCheckNListBoxDataWrapper() { enabled.fill(true); }
};

class OVFORMS_API TCheckNListBox : public TListBox {
    Q_OBJECT
public:
    TCheckNListBox(QWidget *parent, const QString &name);
    ~TCheckNListBox() override;

    int NumChecks() const { return numChecks_; }
    void SetNumChecks(int count); // 0 gives 1
    bool DrawLeft = false;

    bool Checked(int index, int column) const;
    void SetChecked(int index, int column, bool on);
    int State(int index, int column) const;
    void SetState(int index, int column, int state);
    bool ItemEnabled(int index, int column) const;
    void SetItemEnabled(int index, int column, bool on);
    intptr_t ItemData(int index) override;
    void SetItemData(int index, intptr_t data) override;
    void Delete(int index) override;
    void Clear() override;

    // Whether the item has its record yet (EListError for an index the list rejects).
    bool HasRecord(int index) const;
    // Width of one check box: the item height less 2.
    int CheckWidth() const;
    // A click at x pixels from the item's left edge, as the mouse gives it.
    void ClickAt(int index, int x);

    // "#<item>:<column>" clicks that box; anything else chooses an item as a list box does.
    bool ScriptSet(const QString &value, QString *error) override;

    TClickCheckEvent OnClickCheck;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class CheckNDelegate;
    TCheckNListBoxDataWrapper *Record(int index) const; // existing or the spare; null when none
    TCheckNListBoxDataWrapper &RecordFor(int index);    // made when missing
    void RepaintItem(int index);
    void FollowFont();

    int numChecks_ = 1;
    // Reads attach the spare record, so the records change under const calls too.
    mutable std::unordered_map<QListWidgetItem *, std::unique_ptr<TCheckNListBoxDataWrapper>>
        records_;
    mutable std::unique_ptr<TCheckNListBoxDataWrapper> spare_;
};

} // namespace forms
