/*
 * Supplies list items that carry only their position. reset() sets the count, and item objects are
 * made on demand and kept across resets.
 */
#include "library_window/article_list_model.h"

namespace vennic {

Glib::RefPtr<ArticleListItem> ArticleListItem::create(guint position) {
  return Glib::make_refptr_for_instance<ArticleListItem>(new ArticleListItem(position));
}

ArticleListModel::ArticleListModel() : Glib::ObjectBase(typeid(ArticleListModel)), Gio::ListModel(), Glib::Object() {}

Glib::RefPtr<ArticleListModel> ArticleListModel::create() {
  return Glib::make_refptr_for_instance<ArticleListModel>(new ArticleListModel());
}

void ArticleListModel::reset(guint count) {
  const guint old = count_;
  // Set before the signal, because listeners ask for the new count while it is emitted.
  count_ = count;
  if (old == 0 && count == 0) return;
  items_changed(0, old, count);
}

GType ArticleListModel::get_item_type_vfunc() { return G_TYPE_OBJECT; }

guint ArticleListModel::get_n_items_vfunc() { return count_; }

gpointer ArticleListModel::get_item_vfunc(guint position) {
  if (position >= count_) return nullptr;
  // Storage only grows: after a shorter list, the old objects wait for a longer one.
  if (position >= items_.size()) items_.resize(position + 1);
  // Made when a row first shows the position; a list scrolled through once keeps its objects.
  if (!items_[position]) items_[position] = ArticleListItem::create(position);
  // The caller receives its own reference, as GListModel requires.
  return items_[position]->gobj_copy();
}

}  // namespace vennic
