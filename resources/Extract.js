// Vennic's extraction script: one function expression, called with an article's HTML and its
// base address, returning the article's content blocks as the JSON text of an array of
// {id, kind, text, html, imageURL?} objects in reading order.
//
// The HTML is parsed with DOMParser only: its document has no browsing context, so nothing in it
// runs or loads, whatever the markup says. No block copies any of the article's markup: each
// block's html is written anew from an allow-list of inline elements and attributes, every
// address made absolute and kept only for http and https, every text escaped. The tree is walked
// without recursion, so that deep nesting cannot overflow the script's stack.
(function (html, base) {
  "use strict";

  const HTML_NAMESPACE = "http://www.w3.org/1999/xhtml";

  // Elements whose content never reaches the reader: code, styles, embedded documents and
  // plug-ins, form controls, media without a text of their own.
  const DROPPED = new Set([
    "script", "style", "iframe", "frame", "frameset", "object", "embed", "applet", "meta", "base", "link",
    "template", "canvas", "video", "audio", "source", "track", "button", "input", "select",
    "textarea", "option", "optgroup", "datalist", "head", "title", "dialog", "map", "area", "param",
    "noembed", "noframes", "portal", "slot", "math", "svg",
  ]);
  // Elements that end the block before them and start a new one after them.
  const BLOCKS = new Set([
    "address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details", "div", "dl",
    "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
    "hgroup", "hr", "html", "legend", "li", "main", "menu", "nav", "ol", "p", "section", "summary", "table",
    "tbody", "td", "tfoot", "th", "thead", "tr", "ul",
  ]);
  // The inline elements a block keeps, written without attributes unless listed below.
  const INLINE = new Set([
    "a", "b", "strong", "i", "em", "u", "s", "code", "kbd", "sub", "sup", "small", "mark", "q", "cite",
    "abbr", "del", "ins", "span",
  ]);
  const HEADINGS = {h1: "h1", h2: "h2", h3: "h3", h4: "h4", h5: "h4", h6: "h4"};
  const CONTEXTS = {blockquote: "blockquote", figcaption: "figcaption"};

  let baseURL = null;
  try {
    baseURL = new URL(String(base));
  } catch (error) {
    baseURL = null;
  }

  const escapeText = function (text) {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  };
  const escapeAttribute = function (text) {
    return escapeText(text).replace(/"/g, "&quot;");
  };
  const collapse = function (text) {
    return text.replace(/\s+/g, " ");
  };
  // An address from the article as an absolute http or https address, or null.
  const webAddress = function (value) {
    if (value === null || value === undefined) return null;
    const trimmed = String(value).trim();
    if (trimmed === "") return null;
    let url;
    try {
      url = baseURL === null ? new URL(trimmed) : new URL(trimmed, baseURL);
    } catch (error) {
      return null;
    }
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  };
  const imageAddress = function (element) {
    for (const name of ["src", "data-src", "data-original", "data-lazy-src"]) {
      const address = webAddress(element.getAttribute(name));
      if (address !== null) return address;
    }
    return null;
  };

  const blocks = [];
  const contexts = ["p"];  // the kind of the blocks being written, innermost last
  const open = [];         // the inline elements open in the block being written: [start tag, end tag]
  let current = {html: "", text: ""};

  const startBlock = function () {
    current = {html: open.map(function (tag) { return tag[0]; }).join(""), text: ""};
  };
  const endBlock = function () {
    const text = current.text.trim();
    if (text !== "") {
      let closing = "";
      for (let i = open.length - 1; i >= 0; i--) closing += open[i][1];
      blocks.push({id: "b" + blocks.length, kind: contexts[contexts.length - 1], text: text, html: current.html + closing});
    }
    startBlock();
  };
  const addText = function (raw) {
    let text = collapse(raw);
    if (text === "") return;
    current.html += escapeText(text);
    if (current.text === "" || current.text.endsWith(" ")) text = text.replace(/^ /, "");
    current.text += text;
  };
  const addImage = function (element) {
    const address = imageAddress(element);
    if (address === null) return;
    const alt = collapse(element.getAttribute("alt") || "").trim();
    if (current.text.trim() !== "") {
      // An image inside running text stays in its paragraph.
      current.html += "<img src=\"" + escapeAttribute(address) + "\" alt=\"" + escapeAttribute(alt) + "\">";
      return;
    }
    endBlock();
    const previous = blocks[blocks.length - 1];
    // A lazily loaded image and its fallback copy name the same address.
    if (previous && previous.kind === "image" && previous.imageURL === address) return;
    blocks.push({id: "b" + blocks.length, kind: "image", text: alt, html: "", imageURL: address});
  };

  // What to undo when the walk leaves an element it went into, innermost last.
  const leaving = [];

  // Handles an element or text on the way in; true to walk into its children.
  const enter = function (node) {
    if (node.nodeType === Node.TEXT_NODE) {
      addText(node.data);
      return false;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return false;
    if (node.namespaceURI !== HTML_NAMESPACE) return false;
    const name = node.localName;
    if (DROPPED.has(name) || node.hasAttribute("hidden")) return false;
    if (name === "img") {
      addImage(node);
      return false;
    }
    if (name === "br") {
      if (current.text !== "") {
        current.html += "<br>";
        current.text += " ";
      }
      return false;
    }
    if (name === "pre") {
      endBlock();
      const text = node.textContent;
      if (text.trim() !== "") {
        blocks.push({id: "b" + blocks.length, kind: "pre", text: text, html: escapeText(text)});
      }
      return false;
    }
    if (Object.prototype.hasOwnProperty.call(HEADINGS, name) || Object.prototype.hasOwnProperty.call(CONTEXTS, name)) {
      endBlock();
      contexts.push(HEADINGS[name] || CONTEXTS[name]);
      leaving.push("context");
      return true;
    }
    if (BLOCKS.has(name)) {
      endBlock();
      leaving.push("block");
      return true;
    }
    if (INLINE.has(name)) {
      let start = "<" + name + ">";
      if (name === "a") {
        const address = webAddress(node.getAttribute("href"));
        if (address === null) {
          leaving.push("nothing");
          return true;
        }
        start = "<a href=\"" + escapeAttribute(address) + "\">";
      } else if (name === "abbr" && node.hasAttribute("title")) {
        start = "<abbr title=\"" + escapeAttribute(node.getAttribute("title")) + "\">";
      }
      const tag = [start, "</" + name + ">"];
      open.push(tag);
      current.html += tag[0];
      leaving.push("inline");
      return true;
    }
    // Anything else is unwrapped: its children stay, the element goes.
    leaving.push("nothing");
    return true;
  };

  const leave = function () {
    switch (leaving.pop()) {
      case "context":
        endBlock();
        contexts.pop();
        break;
      case "block":
        endBlock();
        break;
      case "inline":
        current.html += open.pop()[1];
        break;
      default:
        break;
    }
  };

  const parsed = new DOMParser().parseFromString(String(html), "text/html");
  const root = parsed.body;
  if (root === null) return "[]";
  let node = root.firstChild;
  while (node !== null) {
    if (enter(node)) {
      if (node.firstChild !== null) {
        node = node.firstChild;
        continue;
      }
      leave();
    }
    // Up to the next node that has a following sibling, leaving every element on the way.
    while (node !== root && node.nextSibling === null) {
      node = node.parentNode;
      if (node !== root) leave();
    }
    node = node === root ? null : node.nextSibling;
  }
  endBlock();
  return JSON.stringify(blocks);
})
