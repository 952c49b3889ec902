/*
 * Implements fields, data sets, data sources and data links. A TField holds no value itself: it
 * reads the current record of the data set that added it. A TDataSet gets fields and records from
 * a derived class's InternalOpen, which may add them only while Open runs. A bidirectional set
 * keeps every record, while a unidirectional one keeps a single record that each move refetches
 * through InternalFetch. Every data set change goes through DataEvent to each attached
 * TDataSource, which passes it to its TDataLinks. A source keeps its links in a slot array with
 * null holes, so links can leave during a walk without shifting the slots still to be visited.
 */
#include "platform/db/Db.h"

#include <algorithm>
#include <strings.h>

#include "platform/classes/TypInfo.h"

namespace kdx {

namespace {

// The length check comes first, so strncasecmp never reads past the shorter view; letter case is
// ignored, as field names are matched without case.
bool SameText(std::string_view A, std::string_view B) {
    return A.size() == B.size() && strncasecmp(A.data(), B.data(), A.size()) == 0;
}

template <typename T>
bool Contains(const std::vector<T*>& List, const T* Item) {
    return std::find(List.begin(), List.end(), Item) != List.end();
}

// Removes Item (held once); searching from the end finds the most recent
// first, as links usually go in the reverse order they came.
template <typename T>
void Erase(std::vector<T*>& List, const T* Item) {
    const auto it = std::find(List.rbegin(), List.rend(), Item);
    // std::next(it).base() turns the reverse iterator into the forward iterator of the same
    // element; only that one occurrence is removed.
    if (it != List.rend()) List.erase(std::next(it).base());
}

}  // namespace

// ---------------------------------------------------------------- TField

TField::TField(std::string AFieldName, TFieldType ADataType)
    : FFieldName(std::move(AFieldName)), FDataType(ADataType) {}

// A field not yet attached to a data set has no value, so it reads as null and as empty text.
const TFieldValue* TField::CurrentValue() const { return FDataSet ? FDataSet->CurrentValue(FIndex) : nullptr; }

bool TField::IsNull() const {
    const TFieldValue* v = CurrentValue();
    return !v || v->Null;
}

std::string TField::AsString() const {
    const TFieldValue* v = CurrentValue();
    return v && !v->Null ? v->Data : std::string();
}

std::string TField::DisplayText() const { return AsString(); }

TBlobField::TBlobField(std::string AFieldName, TFieldType ADataType) : TField(std::move(AFieldName), ADataType) {}

std::string TBlobField::DisplayText() const {
    // The kind's name, in capitals when there is content to see.
    std::string text = KindName();
    const TFieldValue* v = CurrentValue();
    // A null or empty value leaves KindName as it is; otherwise every ASCII lowercase letter
    // becomes a capital.
    if (v && !v->Null && !v->Data.empty())
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

TMemoField::TMemoField(std::string AFieldName) : TBlobField(std::move(AFieldName), TFieldType::ftMemo) {}

// ---------------------------------------------------------------- TDataSet

namespace {
constinit const TPropInfo kDataSetProperties[] = {
    Published<&TDataSet::Active, &TDataSet::SetActive>("Active", BooleanTypeInfo, false),
};
}  // namespace

constinit const TClassInfo TDataSet::ClassInfo =
    PersistentClassInfo<TDataSet>("TDataSet", TComponent::ClassInfo, kDataSetProperties);

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
    // The derived part is gone, so InternalClose is not called here; a
    // concrete data set that holds resources closes in its own destructor.
    if (FActive) CloseData();
    while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
}

void TDataSet::SetActive(bool Value) {
    // A stored form opens the data set once everything it needs is read.
    if (ComponentState() & csLoading)
        FStreamedActive = Value;
    else if (Value)
        Open();
    else
        Close();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (FStreamedActive) {
        // The flag is cleared before Open, so an Open that throws does not leave it set for a
        // later Loaded.
        FStreamedActive = false;
        Open();
    }
}

void TDataSet::SetUniDirectional(bool Value) {
    // The direction cannot change while open, because the record buffer is laid out differently
    // for each mode.
    CheckInactive();
    FUniDirectional = Value;
}

void TDataSet::Open() {
    if (FActive) return;
    // AddField and AppendRecord refuse work unless this flag is set, so InternalOpen is the only
    // place fields and records can come from.
    FOpening = true;
    try {
        InternalOpen();
        FOpening = false;
        // A unidirectional data set reads its first record now, so that
        // errors of the query show here as for a data set read whole.
        if (FUniDirectional) {
            // FRecNo restarts at 0, so the first successful fetch makes it 1; a fetch that finds
            // nothing leaves FRecords empty, and the set opens at Eof.
            FRecNo = 0;
            FReadOn = false;
            FetchNext();
        }
    } catch (...) {
        FOpening = false;
        // A failed open releases what InternalOpen took and drops every field and record. FActive
        // was never set, so the set stays closed, and the exception goes on to the caller.
        InternalClose();
        FRecords.clear();
        FFields.clear();
        FRecNo = 0;
        throw;
    }
    FActive = true;
    // The set opens on the first record when there is one; otherwise it has no current record and
    // is at both Bof and Eof.
    FCurrent = FRecords.empty() ? -1 : 0;
    FBof = true;
    FEof = FRecords.empty();
    DataEvent(TDataEvent::deUpdateState, nullptr);
}

void TDataSet::Close() {
    if (!FActive) return;
    // InternalClose runs before CloseData so the derived class can release its resources. The
    // destructor calls only CloseData, because the derived part is already gone.
    InternalClose();
    CloseData();
}

void TDataSet::CloseData() {
    FActive = false;
    FRecords.clear();
    FFields.clear();
    FCurrent = -1;
    FRecNo = 0;
    FBof = FEof = true;
    DataEvent(TDataEvent::deUpdateState, nullptr);
}

bool TDataSet::InternalFetch(std::vector<TFieldValue>&) {
    // Data sets that are read whole never get here. One that does not override this fails on its
    // first unidirectional fetch, that is, in Open.
    throw EDatabaseError(ErrorText("This data set cannot read its records one at a time"));
}

bool TDataSet::FetchNext() {
    // The buffer is refilled with one null value per field, so a fetch that fills only some fields
    // leaves the others null.
    FFetched.assign(FFields.size(), TFieldValue{});
    // At the end of the data, FRecords keeps the last record read, so Next leaves it current.
    if (!InternalFetch(FFetched)) return false;
    if (FFetched.size() != FFields.size())
        throw EDatabaseError(ErrorText("A record needs " + std::to_string(FFields.size()) + " values, not " +
                                       std::to_string(FFetched.size())));
    // The buffers trade places: the strings of the old record are reused.
    if (FRecords.empty()) FRecords.emplace_back();
    FRecords.front().swap(FFetched);
    ++FRecNo;
    return true;
}

void TDataSet::CheckBiDirectional() const {
    if (FUniDirectional) throw EDatabaseError(ErrorText("Operation not allowed on a unidirectional dataset"));
}

void TDataSet::First() {
    CheckActive();
    if (FUniDirectional && FReadOn) {
        // Read from the start again; a failure leaves no current record.
        InternalRewind();
        FReadOn = false;
        FRecNo = 0;
        try {
            if (!FetchNext()) FRecords.clear();
        } catch (...) {
            FRecords.clear();
            FCurrent = -1;
            FBof = FEof = true;
            throw;
        }
    }
    // In a bidirectional set, or one not yet moved, First only resets the position and never reads
    // again.
    FCurrent = FRecords.empty() ? -1 : 0;
    FBof = true;
    FEof = FRecords.empty();
    DataEvent(TDataEvent::deDataSetChange, nullptr);
}

void TDataSet::Last() {
    CheckActive();
    CheckBiDirectional();
    // An empty set gives -1 here, that is, no current record, with Bof and Eof both true.
    FCurrent = static_cast<int>(FRecords.size()) - 1;
    FEof = true;
    FBof = FRecords.empty();
    DataEvent(TDataEvent::deDataSetChange, nullptr);
}

void TDataSet::Next() {
    CheckActive();
    if (FEof) return;
    bool moved;
    if (FUniDirectional) {
        // This is set before fetching, so First rewinds even when this fetch throws.
        FReadOn = true;
        moved = FetchNext();
    } else {
        // With 3 records and FCurrent at 2, moved is false. FCurrent stays 2, FEof becomes true,
        // and no scroll event is sent.
        moved = FCurrent + 1 < static_cast<int>(FRecords.size());
        if (moved) ++FCurrent;
    }
    FBof = false;
    if (moved)
        DataEvent(TDataEvent::deDataSetScroll, nullptr);
    else
        FEof = true;
}

void TDataSet::Prior() {
    CheckActive();
    CheckBiDirectional();
    if (FBof) return;
    FEof = false;
    // Prior from the first record only sets Bof; it sends no event.
    if (FCurrent > 0) {
        --FCurrent;
        DataEvent(TDataEvent::deDataSetScroll, nullptr);
    } else {
        FBof = true;
    }
}

int TDataSet::RecNo() const {
    if (!FActive || FCurrent < 0) return 0;
    // The number is 1-based. A unidirectional set counts the records fetched since the last open
    // or rewind, since it holds only one of them.
    return FUniDirectional ? FRecNo : FCurrent + 1;
}

int TDataSet::RecordCount() const {
    // An open unidirectional set cannot know how many records it has, so it reports -1; a closed
    // set reports 0, as its records are cleared.
    return FActive && FUniDirectional ? -1 : static_cast<int>(FRecords.size());
}

// A unidirectional set holds at most its current record, so this tells only whether that buffer is
// filled.
bool TDataSet::IsEmpty() const { return FRecords.empty(); }

TField* TDataSet::Fields(int Index) const {
    if (Index < 0 || Index >= FieldCount())
        throw EDatabaseError(ErrorText("Field index " + std::to_string(Index) + " out of range"));
    return FFields[static_cast<size_t>(Index)].get();
}

TField* TDataSet::FindField(std::string_view FieldName) const {
    // The first field added wins when two names differ only in letter case.
    for (const auto& f : FFields)
        if (SameText(f->FieldName(), FieldName)) return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(std::string_view FieldName) const {
    TField* f = FindField(FieldName);
    // MissingFieldText is virtual, so a derived data set can word the message itself.
    if (!f) throw EDatabaseError(MissingFieldText(FieldName));
    return f;
}

std::string TDataSet::MissingFieldText(std::string_view FieldName) const {
    return ErrorText("Field '" + std::string(FieldName) + "' not found");
}

TField* TDataSet::AddField(std::unique_ptr<TField> Field) {
    if (!FOpening) throw EDatabaseError(ErrorText("Fields can only be added while the data set opens"));
    Field->FDataSet = this;
    // A field's index is its position in FFields, which is also where CurrentValue looks in each
    // record.
    Field->FIndex = FieldCount();
    FFields.push_back(std::move(Field));
    return FFields.back().get();
}

void TDataSet::AppendRecord(std::vector<TFieldValue> Values) {
    if (!FOpening) throw EDatabaseError(ErrorText("Records can only be added while the data set opens"));
    // A unidirectional set holds only the one record fetched, so it cannot take records in
    // advance.
    if (FUniDirectional) throw EDatabaseError(ErrorText("A unidirectional data set reads its records one at a time"));
    if (Values.size() != FFields.size())
        throw EDatabaseError(ErrorText("A record needs " + std::to_string(FFields.size()) + " values, not " +
                                       std::to_string(Values.size())));
    FRecords.push_back(std::move(Values));
}

const TFieldValue* TDataSet::CurrentValue(int FieldIndex) const {
    if (!FActive || FCurrent < 0 || FieldIndex < 0) return nullptr;
    const auto& record = FRecords[static_cast<size_t>(FCurrent)];
    // A record shorter than FieldIndex gives null instead of reading out of range.
    return static_cast<size_t>(FieldIndex) < record.size() ? &record[static_cast<size_t>(FieldIndex)] : nullptr;
}

void TDataSet::DataEvent(TDataEvent Event, TField* Info) {
    // Copy: a handler may attach or detach data sources.
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* s : sources) {
        // A source that an earlier handler detached is skipped, even though the copy still lists
        // it.
        if (!Contains(FDataSources, s)) continue;
        if (Event == TDataEvent::deUpdateState)
            s->UpdateState();
        else
            s->DataEvent(Event, Info);
    }
}

void TDataSet::CheckActive() const {
    if (!FActive) throw EDatabaseError(ErrorText("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckInactive() const {
    if (FActive) throw EDatabaseError(ErrorText("Cannot perform this operation on an open dataset"));
}

std::string TDataSet::ErrorText(const std::string& Text) const {
    // The component's name, when it has one, prefixes every message, for example "Orders: Field
    // 'x' not found".
    return Name().empty() ? Text : Name() + ": " + Text;
}

// ---------------------------------------------------------------- TDataSource

namespace {
constinit const TPropInfo kDataSourceProperties[] = {
    PublishedComponent<&TDataSource::DataSet, &TDataSource::SetDataSet>("DataSet", TDataSet::ClassInfo),
};
}  // namespace

constinit const TClassInfo TDataSource::ClassInfo =
    ComponentClassInfo<TDataSource>("TDataSource", TComponent::ClassInfo, kDataSourceProperties);

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    // No events of its own while it goes; its links hear that they lost it.
    OnDataChange = nullptr;
    SetDataSet(nullptr);
    while (!FDataLinks.empty()) {
        // RemoveDataLink leaves a null hole at the back, unless Detach compacted the slots. Holes
        // are popped here, with the count kept in step, until the vector is empty.
        if (TDataLink* last = FDataLinks.back())
            RemoveDataLink(last);
        else
            FDataLinks.pop_back(), --FHoles;
    }
}

TDataLink* TDataSource::DataLinks(int Index) const {
    // With no walk in progress, holes are compacted away, so Index points straight at a slot.
    // During a walk, live links are counted past the holes instead.
    if (FWalks == 0) Compact();
    if (FHoles == 0) return FDataLinks.at(static_cast<size_t>(Index));
    for (TDataLink* l : FDataLinks)
        if (l && Index-- == 0) return l;
    throw std::out_of_range("no data link " + std::to_string(Index));
}

template <class F>
void TDataSource::ForEachLink(F Visit) {
    struct Walk {
        const TDataSource& Source;
        // Walks can nest. Only the outermost walk's end may compact, since an inner walk
        // compacting would move the slots an outer loop is still indexing.
        explicit Walk(TDataSource& S) : Source(S) { ++S.FWalks; }
        ~Walk() {
            auto& s = const_cast<TDataSource&>(Source);
            if (--s.FWalks == 0) s.CloseHoles();
        }
    } walk(*this);
    // The size is taken once, so a link added during the walk is not visited; a link that detaches
    // leaves a null that the loop skips.
    const size_t n = FDataLinks.size();
    for (size_t i = 0; i < n; ++i)
        if (TDataLink* l = FDataLinks[i]) Visit(l);
}

void TDataSource::CloseHoles() const {
    // The slots are compacted only when holes make up more than half the vector. Ten slots with
    // six holes compact (12 > 10), while five holes stay.
    if (FWalks == 0 && FHoles * 2 > FDataLinks.size()) Compact();
}

void TDataSource::Compact() const {
    if (FHoles == 0) return;
    std::erase(FDataLinks, nullptr);
    // Every link's FSlot is renumbered, because Detach finds its link's slot through FSlot.
    for (size_t i = 0; i < FDataLinks.size(); ++i) FDataLinks[i]->FSlot = i;
    FHoles = 0;
}

void TDataSource::Detach(TDataLink* Link) {
    // The slot is set to null rather than erased, so positions that a running ForEachLink depends
    // on do not shift.
    FDataLinks[Link->FSlot] = nullptr;
    ++FHoles;
    CloseHoles();
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == FDataSet) return;
    if (FDataSet) {
        Erase(FDataSet->FDataSources, this);
        RemoveFreeNotification(FDataSet);
    }
    FDataSet = ADataSet;
    if (FDataSet) {
        FDataSet->FDataSources.push_back(this);
        // FreeNotification makes the data set's destruction call Notification with opRemove, which
        // detaches this source before the pointer goes stale.
        FDataSet->FreeNotification(this);
    }
    UpdateState();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent && AComponent == FDataSet) SetDataSet(nullptr);
}

void TDataSource::UpdateState() {
    const TDataSetState state = FDataSet && FDataSet->Active() ? TDataSetState::dsBrowse : TDataSetState::dsInactive;
    // Links and handlers hear only real changes. OnDataChange fires once, when the source goes
    // from inactive to browsing.
    if (state == FState) return;
    const TDataSetState prior = FState;
    FState = state;
    ForEachLink([](TDataLink* l) { l->UpdateState(); });
    if (prior == TDataSetState::dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::DataEvent(TDataEvent Event, TField* Info) {
    if (Event == TDataEvent::deUpdateState) {
        UpdateState();
        return;
    }
    // An inactive source drops every event except state updates.
    if (FState == TDataSetState::dsInactive) return;
    ForEachLink([&](TDataLink* l) { l->DataEvent(Event, Info); });
    if (OnDataChange) OnDataChange(this, Event == TDataEvent::deFieldChange ? Info : nullptr);
}

void TDataSource::AddDataLink(TDataLink* Link) {
    // The slot is the index the link is about to take. SetDataSource removes a link from its old
    // source first, so a link is never listed by two sources.
    Link->FSlot = FDataLinks.size();
    FDataLinks.push_back(Link);
    Link->FDataSource = this;
    Link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
    // The data source is cleared before UpdateState, so the link sees itself inactive and calls
    // ActiveChanged.
    Link->FDataSource = nullptr;
    Detach(Link);
    Link->UpdateState();
}

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink() {
    // Leave quietly: the derived part that would react is already gone.
    FActive = false;
    if (FDataSource) {
        // Detach, not RemoveDataLink, is called here, because RemoveDataLink would call
        // UpdateState on a half-destroyed link.
        FDataSource->Detach(this);
        FDataSource = nullptr;
    }
}

void TDataLink::SetDataSource(TDataSource* ADataSource) {
    if (ADataSource == FDataSource) return;
    // The link leaves the old source before joining the new one, so it never belongs to two
    // sources at once.
    if (FDataSource) FDataSource->RemoveDataLink(this);
    if (ADataSource) ADataSource->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::UpdateState() {
    const bool active = FDataSource && FDataSource->State() != TDataSetState::dsInactive;
    // ActiveChanged runs only when the state flips, not every time the source's state is reported.
    if (active == FActive) return;
    FActive = active;
    ActiveChanged();
}

void TDataLink::DataEvent(TDataEvent Event, TField* Info) {
    if (Event == TDataEvent::deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive) return;
    switch (Event) {
        case TDataEvent::deFieldChange: RecordChanged(Info); break;
        case TDataEvent::deRecordChange: RecordChanged(nullptr); break;
        case TDataEvent::deDataSetChange: DataSetChanged(); break;
        case TDataEvent::deDataSetScroll: DataSetScrolled(); break;
        case TDataEvent::deLayoutChange: LayoutChanged(); break;
        // Already handled above; this case only keeps the switch covering every event.
        case TDataEvent::deUpdateState: break;
    }
}

// ---------------------------------------------------------------- TFieldDataLink

void TFieldDataLink::SetFieldName(const std::string& Value) {
    if (Value == FFieldName) return;
    FFieldName = Value;
    // A new name is announced at once while the link is active, since Field() now finds a
    // different field.
    if (Active()) DoDataChange();
}

TField* TFieldDataLink::Field() const {
    // Looked up each time: fields live only while their data set is open.
    TDataSet* ds = DataSet();
    // The result is null when the link is inactive, the data set is closed, the name is empty, or
    // no field has that name.
    return Active() && ds && ds->Active() && !FFieldName.empty() ? ds->FindField(FFieldName) : nullptr;
}

void TFieldDataLink::ActiveChanged() { DoDataChange(); }

void TFieldDataLink::RecordChanged(TField* AField) {
    // A null AField means the whole record changed; otherwise only a change to this link's own
    // field triggers a notification.
    if (!AField || AField == Field()) DoDataChange();
}

void TFieldDataLink::DoDataChange() {
    if (OnDataChange) OnDataChange(this);
}

void TDataSet::HandOverDataSources(TDataSet& To) {
    if (&To == this) return;
    // SetDataSet takes each source off this data set's list: work on a copy.
    const std::vector<TDataSource*> sources = FDataSources;
    // Each source moves to To in the order it was attached, and its links stay with it.
    for (TDataSource* source : sources) source->SetDataSet(&To);
}

}  // namespace kdx
