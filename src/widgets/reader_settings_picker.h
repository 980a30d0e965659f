#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/dropdown.h>
#include <gtkmm/stringlist.h>

namespace vennic {

// The settings window's labelled single choice: a drop-down over options each tagged with the value
// it stands for. It shows the option whose tag equals the bound value and writes the chosen tag back.
// Texts arrive already in the interface language. Used by the settings window and the add sheet.
template <typename T>
class ReaderSettingsPicker : public Gtk::DropDown {
 public:
  using Options = std::vector<std::pair<T, std::string>>;

  ReaderSettingsPicker(Options options, std::function<T()> get, std::function<void(T)> set)
      : get_(std::move(get)), set_(std::move(set)) {
    setOptions(std::move(options));
    property_selected().signal_changed().connect([this] {
      if (refreshing_) return;
      auto index = get_selected();
      if (index < options_.size()) set_(options_[index].first);
    });
  }

  // Offers other options (another list found for the same choice) and shows the bound value among
  // them; writes nothing.
  void setOptions(Options options) {
    options_ = std::move(options);
    auto strings = Gtk::StringList::create({});
    for (const auto& option : options_) strings->append(option.second);
    refreshing_ = true;
    set_model(strings);
    refreshing_ = false;
    refresh();
  }

  // Shows the bound value again (after it changed elsewhere).
  void refresh() {
    T value = get_();
    for (std::size_t i = 0; i < options_.size(); ++i) {
      if (options_[i].first == value) {
        refreshing_ = true;
        set_selected(static_cast<unsigned>(i));
        refreshing_ = false;
        return;
      }
    }
  }

  // The shown option's text, for tests.
  std::string selectedText() const {
    auto index = get_selected();
    return index < options_.size() ? options_[index].second : std::string();
  }
  const Options& options() const { return options_; }

 private:
  Options options_;
  std::function<T()> get_;
  std::function<void(T)> set_;
  bool refreshing_ = false;
};

}  // namespace vennic
