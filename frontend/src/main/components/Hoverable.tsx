import { useState, type ButtonHTMLAttributes, type CSSProperties } from "react";

// A plain button that swaps in a style while the pointer is over it (inline styles have no :hover).
export function HoverButton({
  style,
  hoverStyle,
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { hoverStyle?: CSSProperties }) {
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      {...rest}
      style={hover && !rest.disabled ? { ...style, ...hoverStyle } : style}
      onMouseEnter={(e) => {
        setHover(true);
        rest.onMouseEnter?.(e);
      }}
      onMouseLeave={(e) => {
        setHover(false);
        rest.onMouseLeave?.(e);
      }}
    />
  );
}
