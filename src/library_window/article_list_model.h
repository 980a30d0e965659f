#pragma once

#include <vector>

#include <giomm/listmodel.h>
#include <glibmm/object.h>

namespace vennic {

// One position of the article list. Rows read the article at their position through the window
// state's `visible`, so the item holds nothing else and is reused for as long as the list exists.
class ArticleListItem : public Glib::Object {
 public:
  static Glib::RefPtr<ArticleListItem> create(guint position);
  guint position() const { return position_; }

 protected:
  explicit ArticleListItem(guint position) : position_(position) {}

 private:
  guint position_;
};

// The article list's model: as many items as `visible` has ids, one reused object per position.
// A new list of ids is one items-changed over the whole range; a list made of new objects (or a
// new model) would make GTK destroy and build every row again.
//
// Gio::ListModel comes before Glib::Object among the bases: in the other order the interface is
// not set up when the object is made.
class ArticleListModel : public Gio::ListModel, public Glib::Object {
 public:
  static Glib::RefPtr<ArticleListModel> create();

  // The list now has `count` items: one items-changed(0, old count, count).
  void reset(guint count);
  guint count() const { return count_; }

 protected:
  ArticleListModel();
  GType get_item_type_vfunc() override;
  guint get_n_items_vfunc() override;
  gpointer get_item_vfunc(guint position) override;

 private:
  guint count_ = 0;
  std::vector<Glib::RefPtr<ArticleListItem>> items_;
};

}  // namespace vennic
