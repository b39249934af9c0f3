// The report's two stylesheets: plain text (wrapped at "WRAP" columns) and HTML.
#include "TestReport.h"

namespace medrin {

// Turns the XML report into plain text; the layout is done by named templates that call
// themselves. wrap splits at line feeds so that breaks already in the text hold, and wrapline
// breaks each piece longer than maxwidth after the last space that fits, which cut finds by
// stepping back. With maxwidth 10, "hello brave world" has that space at 6, so the lines are
// "hello ", "brave " and "world". A word with no space in reach is cut at maxwidth, so every step
// takes some characters and the recursion ends. When maxwidth is not above 0, nothing is wrapped.
const std::string& TextStylesheet() {
    // The XML declaration must be the first characters of the document, so no line feed may come
    // before it. The XSL delimiter is needed because the text contains )" itself, which would
    // close a plain raw string. The rule template prints whole strips of 30 until 30 or fewer
    // remain: for 45 it prints 30, then 15. teststatus adds 13, the length of "Test status: ", so
    // "Passed" gets rules of 19 dashes. strip-space drops whitespace-only nodes, so indentation in
    // the report does not reach the text.
    static const std::string s = R"XSL(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text" encoding="UTF-8"/>
<xsl:strip-space elements="*"/>
<xsl:param name="maxwidth" select="WRAP"/>
<xsl:variable name="lines" select="'------------------------------'"/>
<xsl:variable name="doublelines" select="'=============================='"/>

<xsl:template name="rule">
  <xsl:param name="with"/>
  <xsl:param name="n"/>
  <xsl:choose>
    <xsl:when test="$n &lt;= 30"><xsl:value-of select="substring($with, 1, $n)"/></xsl:when>
    <xsl:otherwise>
      <xsl:value-of select="$with"/>
      <xsl:call-template name="rule">
        <xsl:with-param name="with" select="$with"/>
        <xsl:with-param name="n" select="$n - 30"/>
      </xsl:call-template>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template name="cut">
  <xsl:param name="line"/>
  <xsl:param name="pos"/>
  <xsl:choose>
    <xsl:when test="$pos &lt; 1"><xsl:value-of select="$maxwidth"/></xsl:when>
    <xsl:when test="substring($line, $pos, 1) = ' '"><xsl:value-of select="$pos"/></xsl:when>
    <xsl:otherwise>
      <xsl:call-template name="cut">
        <xsl:with-param name="line" select="$line"/>
        <xsl:with-param name="pos" select="$pos - 1"/>
      </xsl:call-template>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template name="wrapline">
  <xsl:param name="line"/>
  <xsl:choose>
    <xsl:when test="$maxwidth &gt; 0 and $maxwidth &lt; string-length($line)">
      <xsl:variable name="k">
        <xsl:call-template name="cut">
          <xsl:with-param name="line" select="$line"/>
          <xsl:with-param name="pos" select="$maxwidth"/>
        </xsl:call-template>
      </xsl:variable>
      <xsl:value-of select="substring($line, 1, $k)"/>
      <xsl:text>&#10;</xsl:text>
      <xsl:call-template name="wrapline">
        <xsl:with-param name="line" select="substring($line, $k + 1)"/>
      </xsl:call-template>
    </xsl:when>
    <xsl:otherwise><xsl:value-of select="$line"/></xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template name="wrap">
  <xsl:param name="text"/>
  <xsl:choose>
    <xsl:when test="contains($text, '&#10;')">
      <xsl:call-template name="wrapline">
        <xsl:with-param name="line" select="substring-before($text, '&#10;')"/>
      </xsl:call-template>
      <xsl:text>&#10;</xsl:text>
      <xsl:call-template name="wrap">
        <xsl:with-param name="text" select="substring-after($text, '&#10;')"/>
      </xsl:call-template>
    </xsl:when>
    <xsl:otherwise>
      <xsl:call-template name="wrapline">
        <xsl:with-param name="line" select="$text"/>
      </xsl:call-template>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template match="testreport">
  <xsl:text>Dravo Quandel Networks&#10;Diagnostic Wizard Test Report&#10;</xsl:text>
  <xsl:apply-templates/>
</xsl:template>

<xsl:template match="date">
  <xsl:text>Date: </xsl:text><xsl:value-of select="."/><xsl:text>&#10;</xsl:text>
</xsl:template>

<xsl:template match="time">
  <xsl:text>Time: </xsl:text><xsl:value-of select="."/><xsl:text>&#10;</xsl:text>
</xsl:template>

<xsl:template match="testname">
  <xsl:variable name="rule">
    <xsl:call-template name="rule">
      <xsl:with-param name="with" select="$doublelines"/>
      <xsl:with-param name="n" select="string-length(.)"/>
    </xsl:call-template>
  </xsl:variable>
  <xsl:text>&#10;</xsl:text><xsl:value-of select="$rule"/><xsl:text>&#10;</xsl:text>
  <xsl:value-of select="."/><xsl:text>&#10;</xsl:text>
  <xsl:value-of select="$rule"/><xsl:text>&#10;&#10;</xsl:text>
</xsl:template>

<xsl:template match="testdescription">
  <xsl:text>Test description:&#10;</xsl:text>
  <xsl:call-template name="wrap"><xsl:with-param name="text" select="string(.)"/></xsl:call-template>
  <xsl:text>&#10;&#10;</xsl:text>
</xsl:template>

<xsl:template match="testresult|testbody|messagebody">
  <xsl:text>&#10;</xsl:text><xsl:apply-templates/><xsl:text>&#10;</xsl:text>
</xsl:template>

<xsl:template match="teststatus">
  <xsl:variable name="rule">
    <xsl:call-template name="rule">
      <xsl:with-param name="with" select="$lines"/>
      <xsl:with-param name="n" select="string-length(.) + 13"/>
    </xsl:call-template>
  </xsl:variable>
  <xsl:text>&#10;</xsl:text><xsl:value-of select="$rule"/><xsl:text>&#10;</xsl:text>
  <xsl:text>Test status: </xsl:text><xsl:value-of select="."/><xsl:text>&#10;</xsl:text>
  <xsl:value-of select="$rule"/><xsl:text>&#10;&#10;</xsl:text>
</xsl:template>

<xsl:template match="item">
  <xsl:text>  </xsl:text><xsl:value-of select="label"/><xsl:value-of select="value"/><xsl:text>&#10;</xsl:text>
</xsl:template>

<xsl:template match="grouplabel">
  <xsl:text>&#10;</xsl:text><xsl:value-of select="."/><xsl:text>&#10;</xsl:text>
  <xsl:call-template name="rule">
    <xsl:with-param name="with" select="$lines"/>
    <xsl:with-param name="n" select="string-length(.)"/>
  </xsl:call-template>
  <xsl:text>&#10;</xsl:text>
</xsl:template>

<xsl:template match="br|p"><xsl:text>&#10;&#10;</xsl:text></xsl:template>

<xsl:template match="strong"><xsl:apply-templates/></xsl:template>

<xsl:template match="text()">
  <xsl:call-template name="wrap"><xsl:with-param name="text" select="."/></xsl:call-template>
</xsl:template>

</xsl:stylesheet>
)XSL";
    // The string is built at the first call and lives until the program ends, so the reference
    // stays valid and callers need no copy.
    return s;
}

// Turns the same report into a web page. It matches the same element names as the text stylesheet,
// so an element added to the report needs a template in both; without one, XSLT's built-in rules
// pass its text through with no layout. The testreport template writes the page frame and styles
// once, and the body follows in document order. Long text is left for the browser to wrap. An item
// gets a space between label and value, which the text form leaves to the label.
const std::string& HtmlStylesheet() {
    // The declaration has to open this literal too. Characters that ISO-8859-1 lacks come out as
    // character references. testdescription takes the string value of its element, so inline
    // markup there leaves just its words, while messagebody applies templates and keeps strong and
    // br. A br becomes two breaks here and two line feeds in the text form, which leaves a blank
    // line.
    static const std::string s = R"XSL(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" version="4.0" encoding="ISO-8859-1" indent="yes"/>

<xsl:template match="testreport">
  <html>
    <head>
      <style type="text/css">
body { font-family: Arial, Helvetica, sans-serif; font-size: 8pt; color: black; }
p, ol, ul { font-size: 8pt; }
li { font-size: 8pt; padding-top: 3pt; padding-bottom: 3pt; list-style-type: disc; }
h1 { font-weight: bold; font-size: 12pt; color: black; }
h2 { font-weight: bold; font-size: 10pt; color: black; }
h3 { font-weight: bold; font-size: 8pt; color: black; }
h4, h5, h6 { font-weight: normal; font-size: 8pt; color: black; }
table { width: 100%; border: 2px solid #999999; border-collapse: collapse; }
table.titleblock { width: 100%; border: 2px solid #999999; border-collapse: collapse; border-bottom: 1px solid #999999; }
table.instructionblock { width: 100%; border: 2px solid #999999; border-collapse: collapse; border-top: 1px solid white; }
td { font-size: 8pt; border-top: 1px solid #999999; border-bottom: 1px solid #999999; padding: 3pt; }
th { font-weight: bold; font-size: 8pt; color: white; background-color: #999999; }
td.header { font-weight: bold; font-size: 8pt; color: white; background-color: #999999; width: 15%; border-top: 1px solid white; border-bottom: 1px solid white; }
td.value { width: 85%; }
      </style>
    </head>
    <body>
      <h1>Diagnostic Wizard Test Report</h1>
      <h2>Dravo Quandel Networks</h2>
      <xsl:apply-templates/>
    </body>
  </html>
</xsl:template>

<xsl:template match="date"><strong>Date: </strong><xsl:value-of select="."/><br/></xsl:template>
<xsl:template match="time"><strong>Time: </strong><xsl:value-of select="."/><br/></xsl:template>
<xsl:template match="testname"><h1><xsl:value-of select="."/></h1></xsl:template>
<xsl:template match="testdescription"><p><strong>Test description: </strong><xsl:value-of select="."/></p></xsl:template>
<xsl:template match="testresult|testbody"><xsl:apply-templates/></xsl:template>
<xsl:template match="teststatus"><strong>Test status: </strong><xsl:value-of select="."/></xsl:template>
<xsl:template match="messagebody"><p><xsl:apply-templates/></p></xsl:template>
<xsl:template match="item"><strong><xsl:value-of select="label"/><xsl:text> </xsl:text></strong><xsl:value-of select="value"/><br/></xsl:template>
<xsl:template match="grouplabel"><h3><xsl:value-of select="."/></h3></xsl:template>
<xsl:template match="br|p"><br/><br/></xsl:template>
<xsl:template match="strong"><strong><xsl:apply-templates/></strong></xsl:template>
<xsl:template match="text()"><xsl:value-of select="."/></xsl:template>

</xsl:stylesheet>
)XSL";
    // Built once on first use, even when two threads make the first call together, and shared by
    // the callers from then on.
    return s;
}

}  // namespace medrin
